#include "shared_bytes.hpp"

#include "system_error_text.hpp"

#include <cerrno>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavro {

Result<UniqueFd> memory_file_of(const Bytes &bytes) {
  UniqueFd file(::memfd_create("tavro-bytes", MFD_CLOEXEC));
  if (!file)
    return fail(last_system_error_text());
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t step = ::write(file.get(), bytes.data() + written, bytes.size() - written);
    if (step < 0 && errno == EINTR)
      continue;
    if (step <= 0)
      return fail(last_system_error_text());
    written += static_cast<std::size_t>(step);
  }
  if (::lseek(file.get(), 0, SEEK_SET) < 0)
    return fail(last_system_error_text());
  return file;
}

Result<Bytes> read_memory_file(int descriptor) {
  struct stat status;
  if (::fstat(descriptor, &status) != 0)
    return fail(last_system_error_text());
  if (!S_ISREG(status.st_mode))
    return fail("the byte transfer did not carry a file");
  Bytes bytes(static_cast<std::size_t>(status.st_size));
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t step = ::pread(descriptor, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    if (step < 0 && errno == EINTR)
      continue;
    if (step < 0)
      return fail(last_system_error_text());
    if (step == 0)
      break; // shrunk meanwhile: keep what was there
    done += static_cast<std::size_t>(step);
  }
  bytes.resize(done);
  return bytes;
}

bool secrets_match(std::string_view given, std::string_view expected) {
  if (expected.empty())
    return false;
  // Every byte of the expected secret is looked at whatever the given text is; only the lengths'
  // equality shows through the time taken, and the length of a secret is no secret.
  unsigned char difference = given.size() == expected.size() ? 0 : 1;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const unsigned char other = i < given.size() ? static_cast<unsigned char>(given[i]) : 0;
    difference |= static_cast<unsigned char>(other ^ static_cast<unsigned char>(expected[i]));
  }
  return difference == 0;
}

} // namespace tavro
