#include "book_files.hpp"

#include "lib/core/command_args.hpp"
#include "lib/core/store_service.hpp"
#include "lib/core/system_error_text.hpp"

#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace tavro {
namespace {

constexpr const char *not_a_plain_name_text =
    "The book id must be a plain file name: not empty, not \".\" or \"..\", without \"/\", \"\\\" or NUL";

// The books folder is only named here; book_save alone creates it. An empty data directory is the
// path resolver's way of saying that no home directory could be found.
Result<std::filesystem::path> books_dir(const AppPaths &paths) {
  if (paths.data_dir.empty())
    return fail("unknown path");
  return paths.books_dir();
}

// The id is checked before anything else, so that a refused id never touches the file system.
Result<std::filesystem::path> book_file(const AppPaths &paths, const std::string &id) {
  if (!is_plain_file_name(id))
    return fail(not_a_plain_name_text);
  auto folder = books_dir(paths);
  if (!folder)
    return fail(folder.error());
  return folder.value() / id;
}

} // namespace

Result<void> book_save(const AppPaths &paths, const std::string &id, const Bytes &bytes) {
  auto file = book_file(paths, id);
  if (!file)
    return fail(file.error());
  std::error_code error;
  std::filesystem::create_directories(file.value().parent_path(), error);
  if (error)
    return fail(system_error_text(error.value()));
  // Written beside the old file and renamed over it: a save that fails half-way leaves the book that
  // was stored before intact, and the library record keeps pointing at a whole file.
  return replace_file_contents(file.value(),
                               std::string_view(reinterpret_cast<const char *>(bytes.data()), bytes.size()));
}

Result<void> book_save_copy(const AppPaths &paths, const std::string &id, const std::filesystem::path &source,
                            const FileReads &reads) {
  if (!is_plain_file_name(id))
    return fail(not_a_plain_name_text);
  if (!reads.unchanged(source))
    return fail(source_changed_text);
  auto bytes = read_file_contents(source);
  if (!bytes)
    return fail(bytes.error());
  if (!reads.unchanged(source))
    return fail(source_changed_text);
  return book_save(paths, id, bytes.value());
}

Result<Bytes> book_load(const AppPaths &paths, const std::string &id) {
  auto file = book_file(paths, id);
  if (!file)
    return fail(file.error());
  return read_file_contents(file.value());
}

Result<void> book_delete(const AppPaths &paths, const std::string &id) {
  auto file = book_file(paths, id);
  if (!file)
    return fail(file.error());
  if (::unlink(file.value().c_str()) != 0)
    return fail(last_system_error_text());
  return {};
}

Result<bool> book_exists(const AppPaths &paths, const std::string &id) {
  auto file = book_file(paths, id);
  if (!file)
    return false;
  struct stat status;
  return ::stat(file.value().c_str(), &status) == 0;
}

} // namespace tavro
