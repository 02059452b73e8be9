// The private folder where print copies are written, inside the shared system temporary directory.
// Because every user can create entries in that directory, an existing "Tavro" entry is used only when
// it is a real folder of our own; everything below is done through the folder's open descriptor, so
// the entry cannot be swapped for a link between the check and the write.
#pragma once

#include "lib/core/command_host.hpp"

#include <filesystem>
#include <string>

namespace tavro {

// TMPDIR when it is set and not empty, else "/tmp".
std::filesystem::path system_temp_dir();

class PrintFolder {
public:
  PrintFolder(PrintFolder &&other) noexcept;
  PrintFolder &operator=(PrintFolder &&other) noexcept;
  PrintFolder(const PrintFolder &) = delete;
  PrintFolder &operator=(const PrintFolder &) = delete;
  ~PrintFolder();

  // Creates temp_dir/"Tavro" (missing parents included) with access for its owner only, or opens the
  // existing one when it is a real folder owned by the current user; anything else is refused.
  static Result<PrintFolder> open(const std::filesystem::path &temp_dir);

  const std::filesystem::path &path() const { return path_; }

  // Writes the bytes to the named file in the folder, replacing an earlier copy; a symbolic link at that
  // name is not followed. Answers the file's full path.
  Result<std::filesystem::path> write_file(const std::string &file_name, const Bytes &bytes) const;

private:
  PrintFolder(int descriptor, std::filesystem::path path) : descriptor_(descriptor), path_(std::move(path)) {}

  int descriptor_ = -1;
  std::filesystem::path path_;
};

// Writes the print copy of `name` into the print folder under temp_dir and hands it to the desktop's
// default application through host.open_uri, without waiting for the viewer.
Result<void> write_print_copy_and_open(const CommandHost &host, const std::filesystem::path &temp_dir,
                                       const std::string &name, const Bytes &bytes);

// The same in the system temporary directory.
Result<void> write_temp_pdf_and_open(const CommandHost &host, const std::string &name, const Bytes &bytes);

} // namespace tavro
