/*
 * Prepares a document for printing, either from bytes the caller already holds or from a stored
 * book named by its id. Both routes end in write_temp_pdf_and_open. The stored route first checks
 * the id and reads the whole book into memory, and a failure there returns before any copy is
 * written.
 */
#include "print_files.hpp"

#include "lib/core/command_args.hpp"
#include "lib/core/system_error_text.hpp"
#include "print_folder.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tavro {
namespace {

Result<Bytes> read_whole_file(const std::filesystem::path &path) {
  const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0)
    return fail(last_system_error_text());
  Bytes bytes;
  struct stat status {};
  // The size only spares reallocations. The loop below reads until end of file, so a failed fstat
  // or a file that changes length does not cut the result short.
  if (::fstat(descriptor, &status) == 0 && status.st_size > 0)
    bytes.reserve(static_cast<std::size_t>(status.st_size));
  std::uint8_t chunk[64 * 1024];
  for (;;) {
    const ssize_t count = ::read(descriptor, chunk, sizeof chunk);
    if (count < 0) {
      if (errno == EINTR)
        continue;
      // The text is taken before close, which may overwrite errno.
      const std::string text = last_system_error_text();
      ::close(descriptor);
      return fail(text);
    }
    if (count == 0)
      break;
    bytes.insert(bytes.end(), chunk, chunk + count);
  }
  ::close(descriptor);
  return bytes;
}

} // namespace

Result<void> print_open(const CommandHost &host, const std::string &name, const Bytes &bytes) {
  return write_temp_pdf_and_open(host, name, bytes);
}

Result<void> print_open_stored(const CommandHost &host, const std::string &id, const std::string &name) {
  if (!is_plain_file_name(id))
    return fail("Not a valid book id");
  // The viewer gets a copy: it never opens the stored book file, which therefore never changes.
  Result<Bytes> bytes = read_whole_file(host.paths.books_dir() / id);
  if (!bytes)
    return Failure{bytes.error()};
  return write_temp_pdf_and_open(host, name, bytes.value());
}

} // namespace tavro
