/*
 * Finds a folder by looking its name up in a fixed table, where each entry holds a function that
 * picks one path out of the folders passed in. base_directory walks the table to find the name,
 * and walks it a second time only to list the known names in a refusal. Nothing is cached and no
 * folder is looked for on disk, so the answer depends on the arguments alone.
 */
#include "base_directories.hpp"

#include <functional>

namespace tavro {
namespace {

using Folder = std::function<std::optional<std::filesystem::path>(const UserFolders &, const AppPaths &)>;

// The function answers with an optional so that plain paths and paths the desktop may leave unset
// go through the same check in base_directory.
struct BaseFolder {
  std::string_view name;
  Folder folder;
};

// Names are matched exactly, case included, and the first match decides, so a new name must differ
// from those here. This order is also the order in which a refusal lists them.
const BaseFolder base_folders[] = {
    {"home", [](const UserFolders &user, const AppPaths &) { return std::optional(user.home); }},
    {"data", [](const UserFolders &user, const AppPaths &) { return std::optional(user.data); }},
    {"localData", [](const UserFolders &user, const AppPaths &) { return std::optional(user.data); }},
    {"config", [](const UserFolders &user, const AppPaths &) { return std::optional(user.config); }},
    {"cache", [](const UserFolders &user, const AppPaths &) { return std::optional(user.cache); }},
    {"temp", [](const UserFolders &user, const AppPaths &) { return std::optional(user.temp); }},
    {"runtime", [](const UserFolders &user, const AppPaths &) { return user.runtime; }},
    {"executable", [](const UserFolders &user, const AppPaths &) { return std::optional(user.executable); }},
    // The interface's files are inside the program itself: its folder is the nearest to a resource folder.
    {"resource", [](const UserFolders &user, const AppPaths &) { return std::optional(user.executable); }},
    {"font", [](const UserFolders &user, const AppPaths &) { return std::optional(user.data / "fonts"); }},
    {"desktop", [](const UserFolders &user, const AppPaths &) { return user.desktop; }},
    {"document", [](const UserFolders &user, const AppPaths &) { return user.document; }},
    {"download", [](const UserFolders &user, const AppPaths &) { return user.download; }},
    {"audio", [](const UserFolders &user, const AppPaths &) { return user.music; }},
    {"picture", [](const UserFolders &user, const AppPaths &) { return user.picture; }},
    {"public", [](const UserFolders &user, const AppPaths &) { return user.public_share; }},
    {"template", [](const UserFolders &user, const AppPaths &) { return user.template_; }},
    {"video", [](const UserFolders &user, const AppPaths &) { return user.video; }},
    {"appData", [](const UserFolders &, const AppPaths &app) { return std::optional(app.data_dir); }},
    {"appLocalData", [](const UserFolders &, const AppPaths &app) { return std::optional(app.data_dir); }},
    {"appConfig", [](const UserFolders &, const AppPaths &app) { return std::optional(app.config_dir); }},
    {"appCache", [](const UserFolders &, const AppPaths &app) { return std::optional(app.cache_dir); }},
    {"appLog", [](const UserFolders &, const AppPaths &app) { return std::optional(app.data_dir / "logs"); }},
};

} // namespace

Result<std::filesystem::path> base_directory(std::string_view name, const UserFolders &user,
                                             const AppPaths &app) {
  for (const BaseFolder &base : base_folders) {
    if (base.name != name)
      continue;
    // An empty path counts as unset: joined to a file name, it would give a path relative to the
    // working directory.
    if (auto folder = base.folder(user, app); folder && !folder->empty())
      return *folder;
    // The name is known here, so the search must end: going on would lead to the refusal for
    // unknown names.
    return fail("This desktop sets no " + std::string(name) + " folder");
  }
  std::string names;
  for (const BaseFolder &base : base_folders)
    names += (names.empty() ? "" : ", ") + std::string(base.name);
  return fail("There is no base folder named \"" + std::string(name) + "\"; the base folders are " + names);
}

} // namespace tavro
