/*
 * Writes a print copy into a private folder under the temporary directory and passes its file URI
 * to the desktop opener. write_print_copy_and_open runs the steps in order: open and check the
 * folder, write the file through the folder's descriptor, build the URI, call the host; the first
 * failure ends the chain. PrintFolder owns that descriptor, so the folder stays open until the
 * function returns.
 */
#include "print_folder.hpp"

#include "lib/core/system_error_text.hpp"
#include "print_title.hpp"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace tavro {
namespace {

constexpr const char *print_folder_name = "Tavro";

Failure refusal(const std::filesystem::path &folder, const char *reason) {
  return fail("Refusing the print folder " + folder.string() + ": " + reason);
}

// One write may take only part of the bytes, so the loop continues from the count already written:
// with 10 bytes and a first write of 4, the next call offers the 6 bytes from offset 4. Empty
// input succeeds without any write.
Result<void> write_all(int descriptor, const Bytes &bytes) {
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t count = ::write(descriptor, bytes.data() + written, bytes.size() - written);
    if (count < 0) {
      // An interrupted call has written nothing, so the same range is offered again.
      if (errno == EINTR)
        continue;
      return fail(last_system_error_text());
    }
    written += static_cast<std::size_t>(count);
  }
  return {};
}

// The desktop opener takes URIs; a file URI keeps every byte of the path, also bytes that are not UTF-8.
Result<std::string> file_uri(const std::filesystem::path &path) {
  g_autoptr(GError) error = nullptr;
  // GLib accepts only an absolute path here, so a relative temporary directory ends in this error.
  // The returned string is freed on leaving the function, hence the copy below.
  g_autofree char *uri = g_filename_to_uri(path.c_str(), nullptr, &error);
  if (!uri)
    return fail(error ? error->message : "The file's path cannot be made into a URI");
  return std::string(uri);
}

} // namespace

std::filesystem::path system_temp_dir() {
  if (const char *value = std::getenv("TMPDIR"); value && *value)
    return value;
  return "/tmp";
}

// The source is left with -1, so its destructor does not close the descriptor that now belongs to
// this object.
PrintFolder::PrintFolder(PrintFolder &&other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1)), path_(std::move(other.path_)) {}

PrintFolder &PrintFolder::operator=(PrintFolder &&other) noexcept {
  // Without this test a self-assignment would close the descriptor and then keep its stale number.
  if (this != &other) {
    if (descriptor_ >= 0)
      ::close(descriptor_);
    descriptor_ = std::exchange(other.descriptor_, -1);
    path_ = std::move(other.path_);
  }
  return *this;
}

PrintFolder::~PrintFolder() {
  if (descriptor_ >= 0)
    ::close(descriptor_);
}

Result<PrintFolder> PrintFolder::open(const std::filesystem::path &temp_dir) {
  std::error_code error;
  std::filesystem::create_directories(temp_dir, error);
  if (error)
    return fail(system_error_text(error.value()));

  const std::filesystem::path folder = temp_dir / print_folder_name;
  // EEXIST says only that something has this name, perhaps a file, a link or another user's
  // folder; the open and the checks after it decide whether it may be used.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
    return fail(last_system_error_text());

  // O_NOFOLLOW refuses a symbolic link in the last component; O_DIRECTORY refuses anything but a folder.
  const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (descriptor < 0) {
    const int open_error = errno;
    if (open_error != ELOOP && open_error != ENOTDIR)
      return fail(system_error_text(open_error));
    // Linux answers ENOTDIR for a link to a folder too; the entry itself tells which it is.
    struct stat entry {};
    const bool is_link = ::lstat(folder.c_str(), &entry) == 0 && S_ISLNK(entry.st_mode);
    return refusal(folder, is_link ? "it is a symbolic link" : "it is not a folder");
  }
  // From here the object owns the descriptor, so each early return below closes it.
  PrintFolder opened(descriptor, folder);

  struct stat status {};
  if (::fstat(descriptor, &status) != 0)
    return fail(last_system_error_text());
  // The effective user is compared because mkdir gives a new folder to that user. This comes
  // before the mode is changed, so another user's folder is refused untouched.
  if (status.st_uid != ::geteuid())
    return refusal(folder, "it belongs to another user");
  // A folder of ours left readable by others (made by hand, or by an older version) is closed again.
  if ((status.st_mode & 0077) != 0 && ::fchmod(descriptor, 0700) != 0)
    return fail(last_system_error_text());
  return opened;
}

Result<std::filesystem::path> PrintFolder::write_file(const std::string &file_name,
                                                      const Bytes &bytes) const {
  // O_NONBLOCK keeps a FIFO planted under that name from blocking the write forever.
  const int descriptor = ::openat(descriptor_, file_name.c_str(),
                                  O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
  // A symbolic link under that name fails here with ELOOP, and a FIFO that nobody is reading fails
  // with ENXIO.
  if (descriptor < 0)
    return fail(last_system_error_text());
  Result<void> written = write_all(descriptor, bytes);
  // Closed before either result is looked at, so a failed write does not leak the descriptor. The
  // result of close counts too, since some file systems report a failed write only then.
  const int closed = ::close(descriptor);
  if (!written)
    return Failure{written.error()};
  if (closed != 0)
    return fail(last_system_error_text());
  return path_ / file_name;
}

Result<void> write_print_copy_and_open(const CommandHost &host, const std::filesystem::path &temp_dir,
                                       const std::string &name, const Bytes &bytes) {
  Result<PrintFolder> folder = PrintFolder::open(temp_dir);
  if (!folder)
    return Failure{folder.error()};
  Result<std::filesystem::path> copy = folder.value().write_file(print_copy_file_name(name), bytes);
  if (!copy)
    return Failure{copy.error()};
  Result<std::string> uri = file_uri(copy.value());
  if (!uri)
    return Failure{uri.error()};
  if (!host.open_uri)
    return fail("No desktop opener is available");
  // Nothing here deletes the copy, as the viewer may open it after this call has returned.
  return host.open_uri(uri.value());
}

Result<void> write_temp_pdf_and_open(const CommandHost &host, const std::string &name, const Bytes &bytes) {
  return write_print_copy_and_open(host, system_temp_dir(), name, bytes);
}

} // namespace tavro
