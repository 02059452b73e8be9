/*
 * Checks event names in two steps: check_event_name tests the characters, and check_page_may_emit
 * adds the names kept for the host.
 */
#include "event_names.hpp"

#include "menu_tree.hpp"
#include "tray_request.hpp"

#include <algorithm>
#include <string>

namespace tavro {

Result<void> check_event_name(std::string_view name) {
  // The test for an empty name is needed because all_of is true of an empty range.
  const bool named = !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '/' || c == ':' || c == '_';
  });
  if (!named)
    return fail("An event name is made of letters, digits, \"-\", \"/\", \":\" and \"_\": \"" +
                std::string(name) + "\" is not");
  return {};
}

Result<void> check_page_may_emit(std::string_view name) {
  if (auto named = check_event_name(name); !named.ok())
    return named;
  if (name.starts_with("tavro://") || name == "oauth-code" || name == menu_item_event ||
      name == tray_icon_event)
    return fail("The event " + std::string(name) + " is the host's own: the page cannot send it");
  return {};
}

} // namespace tavro
