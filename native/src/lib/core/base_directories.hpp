// The base folders the page's path namespace names ("appData", "home", "document", …): the XDG
// folders of this user, and the application's own folders (the very ones the host keeps its data
// in). A folder the desktop does not set (a user-dirs entry that is missing, no runtime folder) has
// no path.
#pragma once

#include "app_paths.hpp"
#include "result.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tavro {

struct UserFolders {
  std::filesystem::path home, data, config, cache, temp, executable;
  std::optional<std::filesystem::path> runtime; // XDG_RUNTIME_DIR
  // The XDG user folders (user-dirs.dirs), when set.
  std::optional<std::filesystem::path> desktop, document, download, music, picture, public_share, template_,
      video;
};

// The folder of `name`, or a refusal naming the base folders there are (an unknown name) or saying
// that this desktop sets no such folder.
Result<std::filesystem::path> base_directory(std::string_view name, const UserFolders &user,
                                             const AppPaths &app);

} // namespace tavro
