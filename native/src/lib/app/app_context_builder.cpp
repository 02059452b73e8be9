/*
 * Assembles the application context at start from the built-in identity constants and three asset
 * tables. Page scripts are copied in first, because the script hashes are computed from those
 * stored copies.
 */
#include "app_context_builder.hpp"

#include "lib/core/identity.hpp"
#include "lib/core/script_hashes.hpp"

#include <charconv>

namespace tavro {
namespace {

// Reads up to three numbers separated by dots and stops at the first part that is not a number,
// leaving the remaining fields at their initial values. "2.5" sets major to 2 and minor to 5; the
// third read then finds no text and fails, so patch is not touched.
PackageInfo parse_version(std::string_view name, std::string_view version) {
  PackageInfo info{.name = std::string(name)};
  int *parts[] = {&info.major, &info.minor, &info.patch};
  const char *cursor = version.data();
  const char *end = version.data() + version.size();
  for (int *part : parts) {
    const auto [next, error] = std::from_chars(cursor, end, *part);
    if (error != std::errc())
      break;
    // The end is tested before the character is read, because the view need not be followed by a
    // terminator.
    cursor = next < end && *next == '.' ? next + 1 : next;
  }
  return info;
}

std::string as_text(const Bytes &bytes) {
  return {bytes.begin(), bytes.end()};
}

} // namespace

AppContext build_app_context(const AssetTable &interface, const AssetTable &page_scripts,
                             const AssetTable &window_icon) {
  AppContext context;
  context.product_name = std::string(identity::product_name);
  context.identifier = std::string(identity::identifier);
  context.version = std::string(identity::version);
  context.window = WindowConfig{
      .label = std::string(identity::window_label),
      .title = std::string(identity::window_title),
      .page = std::string(identity::start_page),
      .width = identity::window_width,
      .height = identity::window_height,
  };
  // Only the address is kept, so the interface table must outlive the context.
  context.assets = &interface;
  context.package = parse_version(identity::product_name, identity::version);
  // The shell's page scripts run in the order of their names.
  for (const AssetEntry &entry : page_scripts.entries())
    if (auto source = page_scripts.lookup_asset(entry.key))
      context.page_scripts.push_back({std::string(entry.key.substr(1)), as_text(*source)});
  // These views point into the strings held by context.page_scripts, so they are collected only
  // once that list is complete; growing it later could leave them dangling.
  std::vector<std::string_view> sources;
  for (const PageScript &script : context.page_scripts)
    sources.push_back(script.source);
  context.script_hashes = script_hash_list(sources);
  if (auto icon = window_icon.lookup_asset("/32x32.png"))
    context.window_icon_png = std::move(*icon);
  return context;
}

} // namespace tavro
