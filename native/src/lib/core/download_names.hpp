// Where a download offered by the page is saved: the user's download folder, under the suggested name
// made safe, with " (1)", " (2)", … before the extension when that name is taken.
#pragma once

#include <filesystem>
#include <string>

namespace tavro {

// The suggested name reduced to a plain file name (no folders, no leading dots); "download" when
// nothing is left.
std::string safe_download_name(const std::string &suggested);

// The first free path for `name` in `folder`.
std::filesystem::path unique_download_path(const std::filesystem::path &folder, const std::string &name);

} // namespace tavro
