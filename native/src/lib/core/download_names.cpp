/*
 * Makes a suggested download name usable and finds a path for it that is not taken.
 * safe_download_name comes first, since unique_download_path joins the name to the folder as it
 * stands.
 */
#include "download_names.hpp"

namespace tavro {

std::string safe_download_name(const std::string &suggested) {
  std::string name = suggested;
  if (const auto slash = name.find_last_of("/\\"); slash != std::string::npos)
    name = name.substr(slash + 1);
  // NULs go before the dots are trimmed, so that one in front cannot shield a dot. "../ .profile"
  // ends as "profile", and "books/" as "download".
  std::erase(name, '\0');
  while (!name.empty() && (name.front() == '.' || name.front() == ' '))
    name.erase(0, 1);
  return name.empty() ? "download" : name;
}

std::filesystem::path unique_download_path(const std::filesystem::path &folder, const std::string &name) {
  std::filesystem::path candidate = folder / name;
  std::error_code error;
  // symlink_status does not follow links, so a link whose target is gone still counts as taken.
  if (!std::filesystem::exists(std::filesystem::symlink_status(candidate, error)))
    return candidate;
  const std::filesystem::path plain(name);
  // "book.tar.gz" keeps ".gz" as its extension here, which is what file managers do too.
  const std::string stem = plain.has_extension() ? plain.stem().string() : name;
  // "book.tar.gz" becomes "book.tar (1).gz", and "README" becomes "README (1)".
  const std::string extension = plain.has_extension() ? plain.extension().string() : "";
  for (int n = 1;; ++n) {
    candidate = folder / (stem + " (" + std::to_string(n) + ")" + extension);
    if (!std::filesystem::exists(std::filesystem::symlink_status(candidate, error)))
      return candidate;
  }
}

} // namespace tavro
