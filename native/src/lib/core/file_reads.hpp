// The files the host read for the page in this run, with what each file was when it was read. A
// later save of those very bytes into the library can then copy the file on the host side instead
// of taking the bytes back from the page, but only while the file is still what it was.
#pragma once

#include "json.hpp"
#include "result.hpp"

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace tavro {

// What tells one state of a file from another: which file it is and its size and change time.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t size = 0;
  std::int64_t modified_seconds = 0;
  std::int64_t modified_nanoseconds = 0;

  bool operator==(const FileIdentity &) const = default;
};

// The identity of the regular file at `path` (symbolic links followed), or none.
std::optional<FileIdentity> identity_of(const std::filesystem::path &path);

class FileReads {
public:
  // Remembers that the page holds the bytes of `path` as they were at `identity`. Safe from any
  // thread. Only the latest read of a path counts.
  void record(const std::filesystem::path &path, const FileIdentity &identity);

  // True when `path` was read for the page and is still exactly as it was then.
  bool unchanged(const std::filesystem::path &path) const;

private:
  mutable std::mutex mutex_;
  std::map<std::string, FileIdentity> reads_;
};

// The largest file the page reads whole: the largest document the reader opens (200 MiB). A larger
// one is of no use to the page, which would refuse it once it held every byte of it.
inline constexpr std::size_t largest_page_read = 209'715'200;

// Reads the whole file and records it, when it did not change while it was read. Unrecorded (but
// still read) when it did: the page then simply gets no host-side copy of it. A file larger than
// `limit` is refused with body_limit_text(limit) before any of it is read; one that grows past the
// limit while it is read is refused once the limit is passed, so no more than that is ever held.
Result<Bytes> read_and_record(const std::filesystem::path &path, FileReads &reads,
                              std::size_t limit = largest_page_read);

// The text of a refused host-side copy: the file is no longer what the page read.
inline constexpr const char *source_changed_text = "The file changed since it was read";

// The text of a refused read or copy of a file the user did not choose (in a dialog, by a drop or
// at launch) and that lies outside the program's own folders.
inline constexpr const char *not_chosen_file_text = "This is not a file you chose to open";

// The text of a refused folder outside the program's own folders.
inline constexpr const char *outside_own_folders_text = "This folder is outside the program's own folders";

} // namespace tavro
