// The page's whole-file read: a file over the largest the reader opens is refused before its bytes
// are read, in the words the reader refuses it with; up to the limit a file is read whole.
#include "lib/core/file_reads.hpp"
#include "lib/core/file_scope.hpp"
#include "lib/core/service_requests.hpp"

#include "scratch_folder.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

constexpr const char *too_large_text = "File too large (>200MB). Try a smaller file.";

// A file of `size` bytes that takes no room on disk: a hole, as `truncate -s` makes.
void make_sparse(const fs::path &path, off_t size) {
  const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(file, 0);
  ASSERT_EQ(::ftruncate(file, size), 0);
  ::close(file);
}

long peak_resident_kib() {
  struct rusage usage {};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

class PageFileReads : public ::testing::Test {
protected:
  tavro::test_files::ScratchFolder scratch_{"tavro-file-reads"};
  const fs::path root_ = scratch_.path();
  tavro::FileScope scope_{{root_}};
  tavro::FileReads reads_;
};

TEST_F(PageFileReads, AFileOverTheLimitIsRefusedWithoutBeingRead) {
  const fs::path huge = root_ / "huge.pdf";
  make_sparse(huge, off_t(1) << 30);
  const long peak_before = peak_resident_kib();
  auto answer = tavro::run_file_operation(scope_, reads_, "read_file", {{"path", huge.string()}});
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error(), too_large_text);
  // Not a byte of it was held: the process's peak did not grow by anything like the file's size.
  EXPECT_LT(peak_resident_kib() - peak_before, 64 * 1024);
  EXPECT_FALSE(reads_.unchanged(huge)) << "a refused file is no read the page holds";

  const fs::path just_over = root_ / "just-over.epub";
  make_sparse(just_over, static_cast<off_t>(tavro::largest_page_read) + 1);
  auto over = tavro::run_file_operation(scope_, reads_, "read_file", {{"path", just_over.string()}});
  ASSERT_FALSE(over.ok());
  EXPECT_EQ(over.error(), too_large_text);
}

TEST_F(PageFileReads, UpToTheLimitAFileIsReadWhole) {
  struct Case {
    off_t size;
    bool read;
  };
  for (const Case c : {Case{0, true}, Case{9, true}, Case{10, true}, Case{11, false}}) {
    const fs::path file = root_ / ("f" + std::to_string(c.size));
    make_sparse(file, c.size);
    auto bytes = tavro::read_and_record(file, reads_, 10);
    ASSERT_EQ(bytes.ok(), c.read) << c.size;
    if (c.read) {
      EXPECT_EQ(bytes.value().size(), static_cast<std::size_t>(c.size));
      EXPECT_TRUE(reads_.unchanged(file));
    } else {
      EXPECT_EQ(bytes.error(), "File too large (>10 bytes). Try a smaller file.");
    }
  }
  EXPECT_FALSE(tavro::read_and_record(root_ / "missing", reads_, 10).ok());
}

} // namespace
