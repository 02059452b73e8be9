/*
 * Checks a page call's arguments and turns them into one TrayRequest, or into the text of the
 * first error found. Operations that work by id are handled first; the rest need a rid and then go
 * to the reader for their one setting, or two for the icon with its template flag. The small
 * readers share one pattern: they fetch a member, fail if it is required but missing or of the
 * wrong type, and otherwise fill an optional in the changes. An optional that stays empty means
 * the page did not mention that setting.
 */
#include "tray_request.hpp"

#include <limits>

namespace tavro {
namespace {

// The pointer leads into `args` and is good only while that lives. Arguments that are not an
// object count as having no members, so "new" accepts them and asks for no changes.
const Json *member(const Json &args, const char *key) {
  if (!args.is_object())
    return nullptr;
  const auto found = args.find(key);
  return found == args.end() ? nullptr : &*found;
}

std::string option(const char *key, std::string_view operation) {
  return "The option " + std::string(key) + " of tray." + std::string(operation);
}

// A resource id: a whole number within the ids the resource table hands out.
std::optional<ResourceId> whole_number(const Json &value) {
  if (!value.is_number())
    return std::nullopt;
  const double number = value.get<double>();
  // The range is tested before the cast because converting a double outside the integer's range is
  // undefined. The cast back then finds fractions: 2.0 is accepted as 2, while 2.5 becomes 2 and
  // no longer matches.
  if (number < 0 || number > std::numeric_limits<ResourceId>::max() ||
      number != static_cast<double>(static_cast<ResourceId>(number)))
    return std::nullopt;
  return static_cast<ResourceId>(number);
}

// Reads `key` when present: a flag.
Result<void> read_flag(const Json &args, const char *key, std::string_view operation, bool required,
                       std::optional<bool> &into) {
  const Json *value = member(args, key);
  // A flag has no cleared state, so null counts as absent here, unlike for a text, a menu or an
  // icon.
  if (!value || value->is_null()) {
    if (required)
      return fail(option(key, operation) + " must be true or false");
    return {};
  }
  if (!value->is_boolean())
    return fail(option(key, operation) + " must be true or false");
  into = value->get<bool>();
  return {};
}

// A text that null clears.
Result<void> read_text(const Json &args, const char *key, std::string_view operation, bool required,
                       std::optional<std::optional<std::string>> &into) {
  const Json *value = member(args, key);
  if (!value) {
    if (required)
      return fail(option(key, operation) + " must be a string or null");
    return {};
  }
  if (value->is_null()) {
    // The outer optional is set and the inner one is empty, which means "clear it". Assigning
    // std::nullopt instead would leave the outer one empty and turn the request into "leave it as
    // it is".
    into = std::optional<std::string>();
    return {};
  }
  if (!value->is_string())
    return fail(option(key, operation) + " must be a string or null");
  into = value->get<std::string>();
  return {};
}

// The same three outcomes as for a text: absent leaves the menu alone, null removes it, and a
// whole number names the new one. Whether that id belongs to a menu is not checked here.
Result<void> read_menu(const Json &args, std::string_view operation, bool required,
                       std::optional<std::optional<ResourceId>> &into) {
  const Json *value = member(args, "menu");
  if (!value) {
    if (required)
      return fail(option("menu", operation) + " must be a menu's resource id or null");
    return {};
  }
  if (value->is_null()) {
    into = std::optional<ResourceId>();
    return {};
  }
  const auto rid = whole_number(*value);
  if (!rid)
    return fail(option("menu", operation) + " must be a menu's resource id or null");
  into = *rid;
  return {};
}

Result<void> read_icon(const Json &args, std::string_view operation, bool required,
                       std::optional<Json> &into) {
  const Json *value = member(args, "icon");
  if (!value) {
    if (required)
      return fail(option("icon", operation) + " must be an image's resource id or null");
    return {};
  }
  if (!value->is_null() && !whole_number(*value))
    return fail(option("icon", operation) + " must be an image's resource id or null");
  // The value is kept as JSON, so null stays distinct from an icon that was not mentioned.
  into = *value;
  return {};
}

Result<void> read_temp_dir(const Json &args, const char *key, std::string_view operation, bool required,
                           std::optional<std::optional<std::string>> &into) {
  if (auto read = read_text(args, key, operation, required, into); !read)
    return read;
  // Both levels are tested first, so an absent or null folder passes. An empty string is refused
  // before its first character is looked at.
  if (into && *into && (into->value().empty() || into->value()[0] != '/'))
    return fail("The tray's temporary folder must be an absolute path");
  return {};
}

} // namespace

Result<TrayRequest> read_tray_request(std::string_view operation, const Json &args) {
  TrayRequest request;
  request.operation = std::string(operation);
  TrayChanges &changes = request.changes;

  if (operation == "new" || operation == "get_by_id" || operation == "remove_by_id") {
    const Json *id = member(args, "id");
    const bool required = operation != "new";
    // For "new" the id may be missing or null, but an empty string is refused, so an empty
    // request.id can only mean that none was given. The other two operations need a string, and
    // null fails for them in the second half of the condition.
    if ((id && !id->is_null() && (!id->is_string() || id->get<std::string>().empty())) ||
        (required && (!id || !id->is_string())))
      return fail(option("id", operation) + " must be a non-empty string");
    if (id && id->is_string())
      request.id = id->get<std::string>();
    if (operation != "new")
      return request;
    // All seven readers run while the list is built, before the loop looks at any result. The
    // error reported is the first in list order: with both a bad icon and a bad title, the page
    // hears about the icon. Changes already filled in are dropped with the request.
    for (Result<void> read :
         {read_icon(args, operation, false, changes.icon), read_menu(args, operation, false, changes.menu),
          read_text(args, "tooltip", operation, false, changes.tooltip),
          read_text(args, "title", operation, false, changes.title),
          read_flag(args, "showMenuOnLeftClick", operation, false, changes.menu_on_left_click),
          read_flag(args, "iconAsTemplate", operation, false, changes.icon_as_template),
          read_temp_dir(args, "tempDirPath", operation, false, changes.temp_dir)})
      if (!read)
        return fail(read.error());
    return request;
  }

  // This check comes before the operation's name is looked at, so an unknown operation without a
  // usable rid is answered with the rid error.
  const Json *rid = member(args, "rid");
  const auto number = rid ? whole_number(*rid) : std::nullopt;
  if (!number)
    return fail(option("rid", operation) + " must be a whole number");
  request.rid = *number;

  // From here the readers are called with `required` true, since a setter without its value would
  // have nothing to do.
  Result<void> read;
  if (operation == "set_icon") {
    read = read_icon(args, operation, true, changes.icon);
  } else if (operation == "set_icon_as_template") {
    read = read_flag(args, "asTemplate", operation, true, changes.icon_as_template);
  } else if (operation == "set_icon_with_template_flag") {
    read = read_icon(args, operation, true, changes.icon);
    // The flag is read only after the icon was accepted, so that an icon error is not overwritten
    // by a good flag.
    if (read)
      read = read_flag(args, "asTemplate", operation, true, changes.icon_as_template);
  } else if (operation == "set_menu") {
    read = read_menu(args, operation, true, changes.menu);
  } else if (operation == "set_show_menu_on_left_click") {
    read = read_flag(args, "onLeft", operation, true, changes.menu_on_left_click);
  } else if (operation == "set_temp_dir_path") {
    read = read_temp_dir(args, "path", operation, true, changes.temp_dir);
  } else if (operation == "set_title") {
    read = read_text(args, "title", operation, true, changes.title);
  } else if (operation == "set_tooltip") {
    read = read_text(args, "tooltip", operation, true, changes.tooltip);
  } else if (operation == "set_visible") {
    read = read_flag(args, "visible", operation, true, changes.visible);
  } else {
    return fail("tray." + std::string(operation) + " is not an operation of the tray");
  }
  if (!read)
    return fail(read.error());
  return request;
}

} // namespace tavro
