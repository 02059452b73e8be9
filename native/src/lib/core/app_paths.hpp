// The application's own directories: the user's XDG directories joined with the identifier.
#pragma once

#include <filesystem>

namespace tavro {

struct AppPaths {
  std::filesystem::path data_dir;   // store files, stored books, web data
  std::filesystem::path config_dir; // the SQL database
  std::filesystem::path cache_dir;  // web cache

  // Reads XDG_DATA_HOME, XDG_CONFIG_HOME, XDG_CACHE_HOME and HOME from the environment.
  static AppPaths from_environment();
  // For tests: all three under one root.
  static AppPaths under(const std::filesystem::path &root);

  std::filesystem::path books_dir() const { return data_dir / "books"; }
  std::filesystem::path web_data_dir() const { return data_dir / "webdata"; }
  std::filesystem::path web_cache_dir() const { return cache_dir / "webcache"; }
};

} // namespace tavro
