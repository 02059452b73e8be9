/*
 * Compares a file's identity before and after reading it, and keeps the identity under the path's
 * text so that a later check can tell whether the file is still the same.
 */
#include "file_reads.hpp"

#include "http_client.hpp"
#include "store_service.hpp"
#include "system_error_text.hpp"

#include <cerrno>
#include <sys/stat.h>

namespace tavro {

std::optional<FileIdentity> identity_of(const std::filesystem::path &path) {
  struct stat status;
  // Folders, pipes and devices give no identity, just like a path that cannot be examined.
  if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
    return std::nullopt;
  return FileIdentity{static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino),
                      static_cast<std::uint64_t>(status.st_size), status.st_mtim.tv_sec,
                      status.st_mtim.tv_nsec};
}

void FileReads::record(const std::filesystem::path &path, const FileIdentity &identity) {
  std::lock_guard lock(mutex_);
  reads_[path.string()] = identity;
}

bool FileReads::unchanged(const std::filesystem::path &path) const {
  std::optional<FileIdentity> recorded;
  {
    // The lock covers only the lookup, so a slow file system does not hold up other threads.
    std::lock_guard lock(mutex_);
    const auto found = reads_.find(path.string());
    if (found == reads_.end())
      return false;
    recorded = found->second;
  }
  // A file that has since vanished yields no identity, which never equals the recorded one.
  return identity_of(path) == recorded;
}

namespace {

// The file's bytes, at most `limit` of them: the size is asked first, so that a file over the limit
// costs no read at all.
Result<Bytes> read_at_most(const std::filesystem::path &path, std::size_t limit) {
  Bytes bytes;
  if (const int error = read_whole_file(path, bytes, limit))
    return fail(error == EFBIG ? body_limit_text(limit) : system_error_text(error));
  return bytes;
}

} // namespace

Result<Bytes> read_and_record(const std::filesystem::path &path, FileReads &reads, std::size_t limit) {
  // Must be taken before the read to reveal a change made during it. Without a first identity
  // nothing is recorded, though two empty ones would compare equal.
  const std::optional<FileIdentity> before = identity_of(path);
  auto bytes = read_at_most(path, limit);
  if (bytes.ok() && before && identity_of(path) == before && before->size == bytes.value().size())
    reads.record(path, *before);
  return bytes;
}

} // namespace tavro
