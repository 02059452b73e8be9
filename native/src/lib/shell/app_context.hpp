// The application context: one immutable value built at start-up and handed whole to the shell.
#pragma once

#include "lib/core/assets.hpp"

#include <map>
#include <string>
#include <vector>

namespace tavro {

struct WindowConfig {
  std::string label;
  std::string title;
  std::string page; // a path inside the application, served from the asset table
  double width = 800;
  double height = 600;
  bool resizable = true;
  bool decorated = true;
  bool maximized = false;
  bool fullscreen = false;
  bool always_on_top = false;
  bool centered = false;
  bool file_drop = true;     // files dropped on the window reach the page as events with their paths
  bool zoom_hotkeys = false; // zoom is the page's own
  bool private_browsing = false;
};

struct PackageInfo {
  std::string name;
  int major = 0, minor = 0, patch = 0;
};

struct PageScript {
  std::string name;
  std::string source;
};

struct AppContext {
  std::string product_name;
  std::string identifier;
  std::string version;
  WindowConfig window;
  const AssetTable *assets = nullptr;
  Bytes window_icon_png; // 32 × 32
  PackageInfo package;
  std::vector<PageScript> page_scripts; // run in order at the start of every page load
  // Content-security-policy hashes of the page scripts (one each, then one of all of them), and of
  // scripts by page (none). No policy is configured, so neither is enforced.
  std::vector<std::string> script_hashes;
  std::map<std::string, std::vector<std::string>> page_script_hashes;
};

} // namespace tavro
