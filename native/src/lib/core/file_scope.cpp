#include "file_scope.hpp"

#include <algorithm>

namespace tavro {
namespace {

namespace fs = std::filesystem;

// The real location of a path: symbolic links followed as far as the path exists, then "." and ".."
// folded. Empty when the path is relative or cannot be resolved.
fs::path resolve(const fs::path &path) {
  if (path.empty() || !path.is_absolute())
    return {};
  std::error_code error;
  fs::path resolved = fs::weakly_canonical(path, error);
  if (error)
    return {};
  return resolved.lexically_normal();
}

bool is_within(const fs::path &path, const fs::path &folder) {
  if (folder.empty())
    return false;
  const fs::path relative = path.lexically_relative(folder);
  return !relative.empty() && *relative.begin() != "..";
}

} // namespace

FileScope::FileScope(std::vector<fs::path> own_folders) : own_folders_(std::move(own_folders)) {}

void FileScope::allow_chosen_file(const fs::path &path) {
  const fs::path resolved = resolve(path);
  if (resolved.empty())
    return;
  std::error_code error;
  if (fs::is_directory(resolved, error))
    return;
  std::lock_guard lock(mutex_);
  if (std::find(chosen_files_.begin(), chosen_files_.end(), resolved) == chosen_files_.end())
    chosen_files_.push_back(resolved);
}

void FileScope::allow_chosen_folder(const fs::path &path) {
  const fs::path resolved = resolve(path);
  if (resolved.empty())
    return;
  std::lock_guard lock(mutex_);
  if (std::find(chosen_folders_.begin(), chosen_folders_.end(), resolved) == chosen_folders_.end())
    chosen_folders_.push_back(resolved);
}

bool FileScope::inside_own_folders(const fs::path &resolved) const {
  // The folders are resolved at each check: they may be made (or be links) after start.
  return std::any_of(own_folders_.begin(), own_folders_.end(),
                     [&](const fs::path &folder) { return is_within(resolved, resolve(folder)); });
}

bool FileScope::may_read(const fs::path &path) const {
  const fs::path resolved = resolve(path);
  if (resolved.empty())
    return false;
  if (inside_own_folders(resolved))
    return true;
  std::lock_guard lock(mutex_);
  if (std::find(chosen_files_.begin(), chosen_files_.end(), resolved) != chosen_files_.end())
    return true;
  return std::any_of(chosen_folders_.begin(), chosen_folders_.end(),
                     [&](const fs::path &folder) { return is_within(resolved, folder); });
}

bool FileScope::may_make_folder(const fs::path &path) const {
  const fs::path resolved = resolve(path);
  return !resolved.empty() && inside_own_folders(resolved);
}

} // namespace tavro
