/*
 * Works out the data, config and cache directories as paths only; nothing here creates them on
 * disk. from_environment takes each base from its XDG variable or from a default below the home
 * folder, then appends the identifier.
 */
#include "app_paths.hpp"

#include "identity.hpp"

#include <cstdlib>
#include <pwd.h>
#include <string>
#include <unistd.h>

namespace tavro {
namespace {

// An unset or empty HOME falls back to the user's entry in the password database, then to the root
// folder.
std::filesystem::path home_dir() {
  if (const char *home = std::getenv("HOME"); home && *home)
    return home;
  if (const passwd *entry = getpwuid(getuid()); entry && entry->pw_dir)
    return entry->pw_dir;
  return "/";
}

// The XDG rule: the variable when it holds an absolute path, else the default under HOME.
std::filesystem::path xdg_dir(const char *variable, const char *fallback_under_home) {
  if (const char *value = std::getenv(variable); value && *value == '/')
    return value;
  return home_dir() / fallback_under_home;
}

} // namespace

AppPaths AppPaths::from_environment() {
  const std::string id(identity::identifier);
  return AppPaths{
      .data_dir = xdg_dir("XDG_DATA_HOME", ".local/share") / id,
      .config_dir = xdg_dir("XDG_CONFIG_HOME", ".config") / id,
      .cache_dir = xdg_dir("XDG_CACHE_HOME", ".cache") / id,
  };
}

AppPaths AppPaths::under(const std::filesystem::path &root) {
  return AppPaths{.data_dir = root / "data", .config_dir = root / "config", .cache_dir = root / "cache"};
}

} // namespace tavro
