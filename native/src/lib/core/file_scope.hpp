// Which paths the page's file service may reach: the files the user chose in this run (an open
// dialog's answer, a drop, the file given at launch), what lies inside a folder the user picked in a
// folder dialog, and whatever lies inside the program's own folders. Everything else is out of reach,
// whatever path text the page sends.
#pragma once

#include <filesystem>
#include <mutex>
#include <vector>

namespace tavro {

class FileScope {
public:
  explicit FileScope(std::vector<std::filesystem::path> own_folders);

  // Records a file the user chose. A folder given here admits nothing: a drop or a launch argument
  // that names a folder must not open everything below it. Safe from any thread.
  void allow_chosen_file(const std::filesystem::path &path);
  // Records a folder the user picked in a folder dialog: what lies inside it becomes readable. Safe
  // from any thread.
  void allow_chosen_folder(const std::filesystem::path &path);

  // Both resolve the path first (".." and symbolic links included), so that neither a trick in the
  // text nor a link that points elsewhere can reach outside what is admitted. Relative paths are
  // refused. Safe from any thread.
  bool may_read(const std::filesystem::path &path) const;
  bool may_make_folder(const std::filesystem::path &path) const; // inside the program's folders only

private:
  bool inside_own_folders(const std::filesystem::path &resolved) const;

  std::vector<std::filesystem::path> own_folders_;
  mutable std::mutex mutex_;
  std::vector<std::filesystem::path> chosen_files_;
  std::vector<std::filesystem::path> chosen_folders_;
};

} // namespace tavro
