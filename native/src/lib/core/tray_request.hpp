// What one call of the page's tray namespace asks for, read and checked before any icon changes.
// No toolkit here; the shell carries the request out.
#pragma once

#include "json.hpp"
#include "resource_table.hpp"
#include "result.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tavro {

// The event the page receives when the user clicks an icon that shows no menu for the click:
// {rid, id, button}.
inline constexpr const char *tray_icon_event = "tray-icon-click";

// Changes to one tray icon; a member left empty is left as it is. For a text or the menu, a held
// empty value clears it (null from the page).
struct TrayChanges {
  std::optional<Json> icon;                      // an image's resource id; null: the program's own icon
  std::optional<std::optional<ResourceId>> menu; // a menu's resource id
  std::optional<bool> menu_on_left_click;
  std::optional<bool> icon_as_template;
  std::optional<std::optional<std::string>> temp_dir;
  std::optional<std::optional<std::string>> title;
  std::optional<std::optional<std::string>> tooltip;
  std::optional<bool> visible;
};

struct TrayRequest {
  std::string operation;
  ResourceId rid = 0; // the icon's resource id, for the setters
  std::string id;     // new (may be empty: one is made), get_by_id, remove_by_id
  TrayChanges changes;
};

// The operations and their arguments:
//   new {id?, icon?, menu?, tooltip?, title?, showMenuOnLeftClick?, iconAsTemplate?, tempDirPath?}
//   get_by_id {id}, remove_by_id {id}
//   set_icon {rid, icon}, set_icon_as_template {rid, asTemplate},
//   set_icon_with_template_flag {rid, icon, asTemplate}, set_menu {rid, menu},
//   set_show_menu_on_left_click {rid, onLeft}, set_temp_dir_path {rid, path}, set_title {rid, title},
//   set_tooltip {rid, tooltip}, set_visible {rid, visible}
Result<TrayRequest> read_tray_request(std::string_view operation, const Json &args);

} // namespace tavro
