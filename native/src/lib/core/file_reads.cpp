#include "file_reads.hpp"

#include "store_service.hpp"

#include <sys/stat.h>

namespace tavro {

std::optional<FileIdentity> identity_of(const std::filesystem::path &path) {
  struct stat status;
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
    std::lock_guard lock(mutex_);
    const auto found = reads_.find(path.string());
    if (found == reads_.end())
      return false;
    recorded = found->second;
  }
  return identity_of(path) == recorded;
}

Result<Bytes> read_and_record(const std::filesystem::path &path, FileReads &reads) {
  const std::optional<FileIdentity> before = identity_of(path);
  auto bytes = read_file_contents(path);
  if (bytes.ok() && before && identity_of(path) == before && before->size == bytes.value().size())
    reads.record(path, *before);
  return bytes;
}

} // namespace tavro
