#include "commands/book_files.hpp"

#include "scratch_folder.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using tavro::Bytes;

Bytes read_bytes(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

using tavro::test_files::names_in;

// Every book operation refuses `id`, the save saying it is no plain file name.
void expect_refused(const tavro::AppPaths &paths, const std::string &id) {
  const auto saved = tavro::book_save(paths, id, Bytes{1, 2});
  ASSERT_FALSE(saved.ok()) << id;
  EXPECT_NE(saved.error().find("plain file name"), std::string::npos) << saved.error();
  EXPECT_FALSE(tavro::book_load(paths, id).ok()) << id;
  EXPECT_FALSE(tavro::book_delete(paths, id).ok()) << id;
  EXPECT_FALSE(tavro::book_exists(paths, id).value()) << id;
}

class BookFiles : public ::testing::Test {
protected:
  // A test may take the folder's own rights away: they come back before it is removed.
  void TearDown() override { fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add); }

  tavro::test_files::ScratchFolder scratch_{"tavro-books"};
  const fs::path root_ = scratch_.path();
  tavro::AppPaths paths_ = tavro::AppPaths::under(root_ / "home");
};

TEST_F(BookFiles, FirstSaveCreatesTheFoldersAndTheFileRoundTrips) {
  Bytes every_byte;
  for (int value = 0; value < 256; ++value)
    every_byte.push_back(static_cast<std::uint8_t>(value));

  ASSERT_FALSE(fs::exists(paths_.data_dir));
  ASSERT_TRUE(tavro::book_save(paths_, "book_1", every_byte).ok());
  EXPECT_TRUE(fs::is_directory(paths_.books_dir()));
  EXPECT_EQ(read_bytes(paths_.books_dir() / "book_1"), every_byte);

  auto loaded = tavro::book_load(paths_, "book_1");
  ASSERT_TRUE(loaded.ok()) << loaded.error();
  EXPECT_EQ(loaded.value(), every_byte);
  EXPECT_TRUE(tavro::book_exists(paths_, "book_1").value());
  // Nothing but the book is left in the folder: no temporary file.
  EXPECT_EQ(names_in(paths_.books_dir()), std::vector<std::string>{"book_1"});
}

TEST_F(BookFiles, ASecondSaveReplacesTheContentWhole) {
  ASSERT_TRUE(tavro::book_save(paths_, "b", Bytes(1000, 7)).ok());
  ASSERT_TRUE(tavro::book_save(paths_, "b", Bytes{1, 2, 3}).ok());
  EXPECT_EQ(tavro::book_load(paths_, "b").value(), (Bytes{1, 2, 3}));
}

TEST_F(BookFiles, AnEmptyBufferMakesAnEmptyFile) {
  ASSERT_TRUE(tavro::book_save(paths_, "empty", Bytes{}).ok());
  EXPECT_EQ(fs::file_size(paths_.books_dir() / "empty"), 0u);
  EXPECT_TRUE(tavro::book_load(paths_, "empty").value().empty());
}

TEST_F(BookFiles, MissingFilesAreOperatingSystemErrors) {
  // Before any save there is no books folder; loading creates none.
  auto loaded = tavro::book_load(paths_, "never");
  ASSERT_FALSE(loaded.ok());
  EXPECT_EQ(loaded.error(), "No such file or directory (os error 2)");
  EXPECT_FALSE(fs::exists(paths_.books_dir()));
  EXPECT_FALSE(tavro::book_exists(paths_, "never").value());

  ASSERT_TRUE(tavro::book_save(paths_, "once", Bytes{1}).ok());
  EXPECT_TRUE(tavro::book_delete(paths_, "once").ok());
  auto again = tavro::book_delete(paths_, "once");
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error(), "No such file or directory (os error 2)");
  EXPECT_FALSE(tavro::book_exists(paths_, "once").value());
  // The folder stays, empty.
  EXPECT_TRUE(fs::is_directory(paths_.books_dir()));
}

TEST_F(BookFiles, IdsThatAreNotPlainFileNamesTouchNothing) {
  fs::create_directories(paths_.data_dir);
  const fs::path outside = paths_.data_dir / "outside";
  { std::ofstream(outside) << "keep"; }
  const std::string ids[] = {"",    ".",      "..",         "../outside",          "../../home/data/outside",
                             "a/b", "/tmp/x", "sub\\..\\x", std::string("a\0b", 3)};
  for (const std::string &id : ids) {
    ASSERT_NO_FATAL_FAILURE(expect_refused(paths_, id));
  }
  EXPECT_FALSE(fs::exists(paths_.books_dir()));
  EXPECT_EQ(read_bytes(outside), (Bytes{'k', 'e', 'e', 'p'}));
}

// A name made only of spaces, controls or invisible marks would be a file no listing shows for what
// it is; such ids are refused like the others.
TEST_F(BookFiles, BlankOrInvisibleIdsAreRefused) {
  const std::string ids[] = {" ",
                             "   ",
                             "\t",
                             "\n\r",
                             "\x7f",
                             "\xc2\x85",                  // U+0085, a C1 control
                             "\xc2\xa0",                  // no-break space
                             "\xe2\x80\xae",              // U+202E, right-to-left override
                             "\xe2\x80\x8b",              // U+200B, zero-width space
                             "\xe2\x81\xa6 \xe2\x81\xa9", // isolates around a space
                             "\xef\xbb\xbf",              // U+FEFF
                             "\xe3\x80\x80",              // ideographic space
                             "\xe3\x85\xa4",              // Hangul filler
                             "\xcc\x81"};                 // a combining mark alone
  for (const std::string &id : ids) {
    ASSERT_NO_FATAL_FAILURE(expect_refused(paths_, id));
  }
  EXPECT_FALSE(fs::exists(paths_.books_dir()));

  // Ids with something to see keep working, also when they hold a space or a mark.
  for (const std::string id : {"a b", " x",
                               "\xe2\x80\xae"
                               "abc",
                               "caf\x65\xcc\x81", "\xe6\x9b\xb8"}) {
    ASSERT_TRUE(tavro::book_save(paths_, id, Bytes{7}).ok()) << id;
    EXPECT_EQ(tavro::book_load(paths_, id).value(), Bytes{7}) << id;
  }
}

TEST_F(BookFiles, WithoutADataDirectoryEveryCommandSaysUnknownPath) {
  const tavro::AppPaths nowhere{};
  EXPECT_EQ(tavro::book_save(nowhere, "a", Bytes{1}).error(), "unknown path");
  EXPECT_EQ(tavro::book_load(nowhere, "a").error(), "unknown path");
  EXPECT_EQ(tavro::book_delete(nowhere, "a").error(), "unknown path");
  EXPECT_FALSE(tavro::book_exists(nowhere, "a").value());
}

// Lowers the largest file size this process may write, so that a write fails as on a full disk. This
// works for root too, which permission bits do not stop.
class FileSizeLimit {
public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    previous_handler_ = std::signal(SIGXFSZ, SIG_IGN); // report EFBIG instead of ending the process
    rlimit lowered = saved_;
    lowered.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &lowered);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, previous_handler_);
  }

private:
  rlimit saved_{};
  void (*previous_handler_)(int) = nullptr;
};

TEST_F(BookFiles, AFailedSaveLeavesTheStoredBookIntact) {
  const Bytes stored(512, 0x11);
  ASSERT_TRUE(tavro::book_save(paths_, "kept", stored).ok());

  tavro::Result<void> failed = [&] {
    FileSizeLimit limit(4096);
    return tavro::book_save(paths_, "kept", Bytes(64 * 1024, 0x22));
  }();
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), "File too large (os error 27)");
  EXPECT_EQ(tavro::book_load(paths_, "kept").value(), stored);
  EXPECT_EQ(names_in(paths_.books_dir()), std::vector<std::string>{"kept"});
}

TEST_F(BookFiles, AFolderThatRefusesWritesLeavesTheStoredBookIntact) {
  if (geteuid() == 0)
    GTEST_SKIP() << "root writes into read-only folders; the file size limit test covers this case";
  const Bytes stored{9, 9, 9};
  ASSERT_TRUE(tavro::book_save(paths_, "kept", stored).ok());
  fs::permissions(paths_.books_dir(), fs::perms::owner_read | fs::perms::owner_exec);
  EXPECT_FALSE(tavro::book_save(paths_, "kept", Bytes{1}).ok());
  fs::permissions(paths_.books_dir(), fs::perms::owner_all);
  EXPECT_EQ(tavro::book_load(paths_, "kept").value(), stored);
}

} // namespace

namespace {

void write_text(const fs::path &path, const std::string &text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// Sets the file's change time, so that a rewrite of the same size within one clock tick still reads
// as a change.
void set_modified(const fs::path &path, std::int64_t seconds) {
  const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

} // namespace

// A save of bytes the host read for the page copies the file on the host side, and only while the
// file is exactly what was read; anything else is refused with the text that sends the page back to
// the ordinary save with its bytes.
TEST_F(BookFiles, AHostSideCopyTakesOnlyAFileThatIsStillWhatWasRead) {
  const fs::path source = root_ / "novel.epub";
  write_text(source, "first version");
  set_modified(source, 1000000);
  tavro::FileReads reads;

  EXPECT_EQ(tavro::book_save_copy(paths_, "book_1", source, reads).error(), tavro::source_changed_text)
      << "a file never read for the page";

  auto read = tavro::read_and_record(source, reads);
  ASSERT_TRUE(read.ok());
  ASSERT_TRUE(reads.unchanged(source));
  ASSERT_TRUE(tavro::book_save_copy(paths_, "book_1", source, reads).ok());
  EXPECT_EQ(read_bytes(paths_.books_dir() / "book_1"), read.value());

  EXPECT_FALSE(tavro::book_save_copy(paths_, "../escape", source, reads).ok()) << "the id is checked first";

  struct Change {
    const char *what;
    std::function<void()> make;
  };
  const Change changes[] = {
      {"rewritten with the same size",
       [&] { write_text(source, "other version"), set_modified(source, 1000001); }},
      {"grown", [&] { write_text(source, "first version, longer"), set_modified(source, 1000000); }},
      {"replaced by another file",
       [&] {
         write_text(root_ / "other", "first version");
         set_modified(root_ / "other", 1000000);
         fs::rename(root_ / "other", source);
       }},
      {"removed", [&] { fs::remove(source); }},
  };
  for (const auto &change : changes) {
    write_text(source, "first version");
    set_modified(source, 1000000);
    ASSERT_TRUE(tavro::read_and_record(source, reads).ok());
    change.make();
    EXPECT_FALSE(reads.unchanged(source)) << change.what;
    EXPECT_EQ(tavro::book_save_copy(paths_, "book_2", source, reads).error(), tavro::source_changed_text)
        << change.what;
    EXPECT_FALSE(fs::exists(paths_.books_dir() / "book_2")) << change.what;
  }
}
