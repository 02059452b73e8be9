/*
 * Holds every menu and menu item as a node in one table keyed by resource id; parents and children
 * refer to each other by id, and a parent of 0 means the node is not placed anywhere. Page
 * requests enter through apply, which takes a copy of the table before an operation that makes
 * items and then hands over to carry_out, where the operation's name picks the branch. New items
 * pass through make_items and make_item, which call each other for nested submenus. Successful
 * changes count up revision_, so a different number tells that the tree has changed. Taking an
 * item out of a menu keeps its node for later use; only close erases nodes.
 */
#include "menu_tree.hpp"

#include "menu_accelerator.hpp"

#include <algorithm>
#include <limits>
#include <utility>

namespace tavro {
namespace {

struct ActionEntry {
  MenuAction action;
  std::string_view name;
  std::string_view text;        // the item's text unless the page gives one
  std::string_view accelerator; // the usual shortcut, if any
};

// One row per action serves both name lookups and the defaults of predefined items. An empty
// accelerator means that the action has no usual shortcut.
constexpr ActionEntry actions[] = {
    {MenuAction::quit, "quit", "Quit", "CmdOrCtrl+Q"},
    {MenuAction::undo, "undo", "Undo", "CmdOrCtrl+Z"},
    {MenuAction::redo, "redo", "Redo", "CmdOrCtrl+Shift+Z"},
    {MenuAction::cut, "cut", "Cut", "CmdOrCtrl+X"},
    {MenuAction::copy, "copy", "Copy", "CmdOrCtrl+C"},
    {MenuAction::paste, "paste", "Paste", "CmdOrCtrl+V"},
    {MenuAction::select_all, "select_all", "Select All", "CmdOrCtrl+A"},
    {MenuAction::minimize, "minimize", "Minimise", ""},
    {MenuAction::maximize, "maximize", "Maximise", ""},
    {MenuAction::about, "about", "About", ""},
};

// Answers null for an action without a row. make_item may use the result unchecked, because its
// action was itself found in this table.
const ActionEntry *entry_of(MenuAction action) {
  for (const ActionEntry &entry : actions)
    if (entry.action == action)
      return &entry;
  return nullptr;
}

std::string_view kind_name(MenuKind kind) {
  switch (kind) {
  case MenuKind::menu:
    return "menu";
  case MenuKind::submenu:
    return "submenu";
  case MenuKind::normal:
    return "normal";
  case MenuKind::check:
    return "check";
  case MenuKind::separator:
    return "separator";
  case MenuKind::predefined:
    return "predefined";
  }
  return "normal";
}

std::string where(std::string_view operation) {
  return "menu." + std::string(operation);
}

// A whole number at least 0 (resource ids, positions).
std::optional<std::uint64_t> whole_number(const Json &value) {
  // The JSON library keeps unsigned, signed and floating numbers apart, so a whole number can
  // arrive in any of the three forms.
  if (value.is_number_unsigned())
    return value.get<std::uint64_t>();
  if (value.is_number_integer() && value.get<std::int64_t>() >= 0)
    return static_cast<std::uint64_t>(value.get<std::int64_t>());
  if (value.is_number_float()) {
    const double number = value.get<double>();
    // The upper bound is 2^53 - 1, up to which a double holds every whole number exactly. The
    // range is tested before the cast, since casting a negative or huge double would be undefined;
    // NaN fails the comparisons too. 3.0 gives 3, while 3.5 is cut to 3, differs from the original
    // and is refused.
    if (number >= 0 && number <= 9007199254740991.0 &&
        number == static_cast<double>(static_cast<std::uint64_t>(number)))
      return static_cast<std::uint64_t>(number);
  }
  return std::nullopt;
}

// An absent key, a null value and arguments that are no object all give a null pointer, so callers
// treat an explicit null like a missing option. The pointer leads into args and must not outlive
// it.
const Json *member(const Json &args, const char *key) {
  if (!args.is_object())
    return nullptr;
  const auto found = args.find(key);
  return found == args.end() || found->is_null() ? nullptr : &*found;
}

// The option is required: a missing one fails with the same text as one of the wrong type.
Result<std::uint64_t> number_option(const Json &args, const char *key, std::string_view operation) {
  const Json *value = member(args, key);
  const auto number = value ? whole_number(*value) : std::nullopt;
  if (!number)
    return fail("The option " + std::string(key) + " of " + where(operation) + " must be a whole number");
  return *number;
}

Result<bool> flag_option(const Json &args, const char *key, std::string_view operation) {
  const Json *value = member(args, key);
  if (!value || !value->is_boolean())
    return fail("The option " + std::string(key) + " of " + where(operation) + " must be true or false");
  return value->get<bool>();
}

std::string no_such_menu(ResourceId rid) {
  return "No such menu: resource " + std::to_string(rid) + " is not a menu or submenu";
}

std::string no_such_item(ResourceId rid) {
  return "No such menu item: resource " + std::to_string(rid) + " is not a menu item";
}

// Also decides which kinds have an enabled state and an icon, not just a text.
bool has_text(MenuKind kind) {
  return kind != MenuKind::menu && kind != MenuKind::separator;
}

} // namespace

std::optional<MenuAction> menu_action_named(std::string_view name) {
  for (const ActionEntry &entry : actions)
    if (entry.name == name)
      return entry.action;
  return std::nullopt;
}

std::string_view menu_action_name(MenuAction action) {
  const ActionEntry *entry = entry_of(action);
  return entry ? entry->name : std::string_view();
}

MenuTree::MenuTree(std::string product_name, IdAllocator allocate, IconResolver icons)
    : product_name_(std::move(product_name)), allocate_(std::move(allocate)), icons_(std::move(icons)) {}

// Without an allocator the tree numbers its nodes itself. Only next_ is wound back by apply after
// a failure; ids drawn from allocate_ are not handed back.
ResourceId MenuTree::allocate() {
  return allocate_ ? allocate_() : next_++;
}

const MenuNode *MenuTree::find(ResourceId rid) const {
  const auto found = nodes_.find(rid);
  return found == nodes_.end() ? nullptr : &found->second;
}

bool MenuTree::is_container(ResourceId rid) const {
  const MenuNode *node = find(rid);
  return node && (node->kind == MenuKind::menu || node->kind == MenuKind::submenu);
}

namespace {

// A resource id: a whole number within the ids the resource table hands out.
Result<ResourceId> rid_option(const Json &args, const char *key, std::string_view operation) {
  // The size is checked before the narrowing cast, which would otherwise wrap a large number round
  // to the id of some other node.
  auto number = number_option(args, key, operation);
  if (!number)
    return fail(number.error());
  if (number.value() > std::numeric_limits<ResourceId>::max())
    return fail("The option " + std::string(key) + " of " + where(operation) +
                " names no resource: " + std::to_string(number.value()) + " is beyond every resource id");
  return static_cast<ResourceId>(number.value());
}

} // namespace

// Accepts a menu or a submenu, so the operations on a list of items work at any depth.
Result<ResourceId> MenuTree::container(const Json &args, std::string_view operation) const {
  auto rid = rid_option(args, "rid", operation);
  if (!rid)
    return fail(rid.error());
  if (!is_container(rid.value()))
    return fail(no_such_menu(rid.value()));
  return rid.value();
}

// Accepts everything but a top-level menu; a submenu counts as an item here and as a container
// above. The pointer leads into nodes_, so changes through it take effect in the tree at once.
Result<MenuNode *> MenuTree::node_of(const Json &args, const char *key, std::string_view operation) {
  auto rid = rid_option(args, key, operation);
  if (!rid)
    return fail(rid.error());
  const auto found = nodes_.find(rid.value());
  if (found == nodes_.end() || found->second.kind == MenuKind::menu)
    return fail(no_such_item(rid.value()));
  return &found->second;
}

// Gives null for an unknown id. Which fields appear depends on the kind: a submenu has both a
// count and a text, a separator neither. Children appear only as a number, and the icon only as
// whether there is one.
Json MenuTree::describe(ResourceId rid) const {
  const MenuNode *node = find(rid);
  if (!node)
    return nullptr;
  Json out = {{"rid", node->rid}, {"id", node->id}, {"kind", kind_name(node->kind)}};
  if (node->kind == MenuKind::menu || node->kind == MenuKind::submenu)
    out["count"] = node->children.size();
  if (has_text(node->kind)) {
    out["text"] = node->text;
    out["enabled"] = node->enabled;
    out["icon"] = node->icon.has_value();
  }
  if (node->kind == MenuKind::check)
    out["checked"] = node->checked;
  if (node->kind == MenuKind::normal || node->kind == MenuKind::check || node->kind == MenuKind::predefined)
    out["accelerator"] = node->accelerator.empty() ? Json(nullptr) : Json(node->accelerator);
  if (node->kind == MenuKind::predefined)
    out["action"] = menu_action_name(node->action);
  return out;
}

Result<ResourceId> MenuTree::make_item(const Json &wanted, std::string_view operation) {
  // A number stands for an item that exists already, typically one taken out of a menu earlier. It
  // is passed on as it is, without a new node.
  if (const auto number = whole_number(wanted)) {
    const auto existing = std::optional<ResourceId>(static_cast<ResourceId>(*number));
    // The range test guards the cast above: a number beyond the id type is never looked up with
    // its shortened value, and the refusal quotes the full number.
    const MenuNode *node = *number <= std::numeric_limits<ResourceId>::max() ? find(*existing) : nullptr;
    if (!node || node->kind == MenuKind::menu)
      return fail(node ? "A menu cannot be an item of another menu: make it a submenu"
                       : "No such menu item: resource " + std::to_string(*number) + " is not a menu item");
    // An item has one parent at most. The test also catches an item that make_items has marked as
    // taken earlier in the same request.
    if (node->parent != 0)
      return fail("The menu item " + std::to_string(*existing) +
                  " is already in a menu: remove it there first");
    return *existing;
  }
  if (!wanted.is_object())
    return fail("An item of " + where(operation) +
                " must be an item's resource id or an object with its text, such as {\"text\": \"Open\"}");

  MenuNode node;
  const Json *kind = member(wanted, "kind");
  const Json *items = member(wanted, "items");
  const Json *action = member(wanted, "action");
  if (kind && !kind->is_string())
    return fail("The kind of a menu item must be normal, check, separator, submenu or predefined");
  // Without a kind, the other members decide, in this order: action, items, checked. So {"text":
  // "Wrap", "checked": false} makes a check item, because the member counts by being there and not
  // by its value. Contradictions, such as an action together with items, are refused further down.
  const std::string kind_text = kind                        ? kind->get<std::string>()
                                : action                    ? "predefined"
                                : items                     ? "submenu"
                                : member(wanted, "checked") ? "check"
                                                            : "normal";
  if (kind_text == "normal")
    node.kind = MenuKind::normal;
  else if (kind_text == "check")
    node.kind = MenuKind::check;
  else if (kind_text == "separator")
    node.kind = MenuKind::separator;
  else if (kind_text == "submenu")
    node.kind = MenuKind::submenu;
  else if (kind_text == "predefined")
    node.kind = MenuKind::predefined;
  else
    return fail("The kind of a menu item must be normal, check, separator, submenu or predefined, not \"" +
                kind_text + "\"");

  // The defaults of the action go in first, so that a text or accelerator given by the page
  // overwrites them below.
  if (node.kind == MenuKind::predefined) {
    const auto named =
        action && action->is_string() ? menu_action_named(action->get<std::string>()) : std::nullopt;
    if (!named)
      return fail("A predefined menu item's action must be one of quit, undo, redo, cut, copy, paste, "
                  "select_all, minimize, maximize, about");
    node.action = *named;
    const ActionEntry *entry = entry_of(*named);
    node.text = std::string(entry->text);
    if (*named == MenuAction::about)
      node.text += " " + product_name_;
    node.accelerator = std::string(entry->accelerator);
  } else if (action) {
    return fail("Only a predefined menu item has an action");
  }

  if (const Json *text = member(wanted, "text")) {
    if (!text->is_string())
      return fail("The text of a menu item must be a string");
    if (node.kind == MenuKind::separator)
      return fail("A separator has no text");
    // An empty string is accepted as a text; only a missing or null one is refused, and not even
    // that for predefined items, which already have theirs.
    node.text = text->get<std::string>();
  } else if (node.kind != MenuKind::separator && node.kind != MenuKind::predefined) {
    return fail("A menu item needs a text, such as {\"text\": \"Open\"}");
  }
  if (const Json *id = member(wanted, "id")) {
    if (!id->is_string() || id->get<std::string>().empty())
      return fail("The id of a menu item must be a non-empty string");
    node.id = id->get<std::string>();
  }
  if (const Json *enabled = member(wanted, "enabled")) {
    if (!enabled->is_boolean())
      return fail("The enabled state of a menu item must be true or false");
    node.enabled = enabled->get<bool>();
  }
  if (const Json *checked = member(wanted, "checked")) {
    if (node.kind != MenuKind::check)
      return fail("Only a check item has a check mark");
    if (!checked->is_boolean())
      return fail("The check mark of a menu item must be true or false");
    node.checked = checked->get<bool>();
  }
  if (const Json *accelerator = member(wanted, "accelerator")) {
    if (node.kind != MenuKind::normal && node.kind != MenuKind::check && node.kind != MenuKind::predefined)
      return fail("A " + std::string(kind_name(node.kind)) + " has no accelerator");
    if (!accelerator->is_string())
      return fail("The accelerator of a menu item must be a string such as \"CmdOrCtrl+O\"");
    node.accelerator = accelerator->get<std::string>();
  }
  // Covers both the page's accelerator and an action's default, for example "CmdOrCtrl+C", which
  // becomes "<Control>c". An empty string from the page skips the conversion, so it removes the
  // default shortcut of a predefined item, whereas null leaves it in place.
  if (!node.accelerator.empty()) {
    auto toolkit = toolkit_accelerator(node.accelerator);
    if (!toolkit)
      return fail(toolkit.error());
    node.toolkit_accelerator = std::move(toolkit).value();
  }
  if (const Json *icon = member(wanted, "icon")) {
    if (node.kind == MenuKind::separator)
      return fail("A separator has no icon");
    if (!icons_)
      return fail("Menu icons cannot be shown here");
    auto pixels = icons_(*icon);
    if (!pixels)
      return fail(pixels.error());
    node.icon = std::move(pixels).value();
  }
  // The reverse is allowed: a submenu without items starts out empty and can be filled later.
  if (items && node.kind != MenuKind::submenu)
    return fail("Only a submenu holds items");
  // Ids in reading order: a submenu before the items it holds.
  node.rid = allocate();
  // The nested items enter nodes_ before the submenu that holds them. If a later one fails, the
  // earlier ones are still in the table, and the copy kept by apply removes them.
  std::vector<ResourceId> children;
  if (items) {
    auto made = make_items(*items, operation);
    if (!made)
      return fail(made.error());
    children = std::move(made).value();
  }

  // The default id is built from the resource id, so it has to wait for the allocation: resource 7
  // becomes "item-7".
  if (node.id.empty())
    node.id = "item-" + std::to_string(node.rid);
  // Children and id are copied because the node is moved into the table next, while the loop after
  // it still needs both.
  node.children = children;
  const ResourceId rid = node.rid;
  nodes_.emplace(rid, std::move(node));
  for (ResourceId child : children)
    nodes_.at(child).parent = rid;
  return rid;
}

// Makes every item of a list the page gave; on failure the caller restores the tree as it was.
Result<std::vector<ResourceId>> MenuTree::make_items(const Json &wanted_items, std::string_view operation) {
  // Gives the ids in the order of the list, with every parent back at 0; the caller has to set the
  // real parent.
  std::vector<ResourceId> made;
  // A single item without a list around it is treated as a list of one.
  const std::vector<Json> list =
      wanted_items.is_array() ? wanted_items.get<std::vector<Json>>() : std::vector<Json>{wanted_items};
  for (const Json &wanted : list) {
    auto item = make_item(wanted, operation);
    if (!item)
      return fail(item.error());
    if (std::find(made.begin(), made.end(), item.value()) != made.end())
      return fail("The menu item " + std::to_string(item.value()) + " is given twice");
    made.push_back(item.value());
    // Taken at once, so that the same item given again further on is refused as already placed.
    nodes_.at(item.value()).parent = ResourceId(-1);
  }
  // The marks are lifted only once the whole list has been made. They had to last that long so
  // that an item used at the top of the list could not turn up again inside a later submenu.
  for (ResourceId rid : made)
    nodes_.at(rid).parent = 0;
  return made;
}

Result<void> MenuTree::place(ResourceId menu, const Json &wanted_items, std::optional<std::size_t> position,
                             std::string_view operation) {
  // carry_out passes null when the page gave no items, so a missing option ends here. An empty
  // list is not null and adds nothing.
  if (wanted_items.is_null())
    return fail("The option items of " + where(operation) + " must be an item or a list of items");
  // A submenu may not end up inside itself.
  for (const Json &wanted : wanted_items.is_array() ? wanted_items : Json::array({wanted_items})) {
    // Needed because a submenu that has been taken out has parent 0, which make_item accepts, even
    // when the target menu lies inside that very submenu.
    if (const auto existing = whole_number(wanted);
        existing && is_container(*existing) && find(*existing)->kind == MenuKind::submenu) {
      // Climbs from the target to the top. If submenu 6 lies in submenu 4, putting 4 into 6 visits
      // 6, then 4, and is refused; putting 6 into itself matches at the first step.
      for (ResourceId at = menu; at != 0; at = nodes_.at(at).parent)
        if (at == *existing)
          return fail("A submenu cannot hold itself");
    }
  }
  // A position equal to the count is valid and means the end. It is checked before anything is
  // made, and the count still holds afterwards, since make_items takes only items without a
  // parent.
  const std::size_t count = nodes_.at(menu).children.size();
  if (position && *position > count)
    return fail("The position " + std::to_string(*position) + " is outside the menu, which holds " +
                std::to_string(count) + " items");
  auto made = make_items(wanted_items, operation);
  if (!made)
    return fail(made.error());
  auto &children = nodes_.at(menu).children;
  // The new items stay together in the order given: two items put at position 1 of [a, b] give [a,
  // new, new, b].
  children.insert(children.begin() + static_cast<std::ptrdiff_t>(position.value_or(count)),
                  made.value().begin(), made.value().end());
  for (ResourceId child : made.value())
    nodes_.at(child).parent = menu;
  ++revision_;
  return {};
}

// Erases the node and everything below it, but leaves the parent's list alone, so the node has to
// be detached first.
void MenuTree::drop(ResourceId rid) {
  const auto found = nodes_.find(rid);
  if (found == nodes_.end())
    return;
  // Copied because erasing the node destroys its list of children before the loop runs.
  const std::vector<ResourceId> children = found->second.children;
  nodes_.erase(found);
  for (ResourceId child : children)
    drop(child);
}

// Takes the node out of its parent's list but keeps it, with its children, in nodes_, so it can be
// placed again by id. The id must exist, as at() throws otherwise. The revision rises even when
// there was no parent.
void MenuTree::detach(ResourceId rid) {
  MenuNode &node = nodes_.at(rid);
  if (node.parent != 0) {
    auto &siblings = nodes_.at(node.parent).children;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), rid), siblings.end());
    node.parent = 0;
  }
  ++revision_;
}

bool MenuTree::close(ResourceId rid) {
  if (!find(rid))
    return false;
  // The order matters: detach needs the node to find its parent, and without it the parent would
  // keep the id of an erased child.
  detach(rid);
  drop(rid);
  return true;
}

void MenuTree::note_checked(ResourceId rid, bool checked) {
  const auto found = nodes_.find(rid);
  // A state that is already known is no change and leaves the revision alone; ids that are unknown
  // or belong to another kind are ignored.
  if (found != nodes_.end() && found->second.kind == MenuKind::check && found->second.checked != checked) {
    found->second.checked = checked;
    ++revision_;
  }
}

// The names have to match the branches of carry_out, so a new operation is added in both places.
bool MenuTree::handles(std::string_view operation) {
  static constexpr std::string_view names[] = {
      "new",         "create_default", "append",      "prepend",  "insert",          "remove",
      "remove_at",   "items",          "get",         "text",     "set_text",        "is_checked",
      "set_checked", "is_enabled",     "set_enabled", "set_icon", "set_accelerator",
  };
  return std::find(std::begin(names), std::end(names), operation) != std::end(names);
}

Result<Json> MenuTree::apply(std::string_view operation, const Json &args) {
  // An operation that makes items either succeeds whole or leaves the tree as it was.
  const bool makes = operation == "new" || operation == "create_default" || operation == "append" ||
                     operation == "prepend" || operation == "insert";
  // The remaining operations need no copy, because they check all their arguments before they
  // change anything.
  if (!makes)
    return carry_out(operation, args);
  // Copies the whole table. revision_ needs no saving, since the operations that make items count
  // it up only as their last step.
  auto saved = nodes_;
  const ResourceId next = next_;
  auto answer = carry_out(operation, args);
  if (!answer) {
    nodes_ = std::move(saved);
    next_ = next;
  }
  return answer;
}

// Operations on menus come first, each with its own lookup. Those on a single item share the
// lookup further down. Reading operations answer the value, changes mostly answer null, while
// "new", "create_default" and "remove_at" answer a description.
Result<Json> MenuTree::carry_out(std::string_view operation, const Json &args) {
  if (operation == "new" || operation == "create_default") {
    MenuNode menu;
    menu.kind = MenuKind::menu;
    if (const Json *id = member(args, "id")) {
      if (!id->is_string() || id->get<std::string>().empty())
        return fail("The id of a menu must be a non-empty string");
      menu.id = id->get<std::string>();
    }
    // The menu takes its id before its items do, so the ids follow reading order, as they do for
    // submenus.
    menu.rid = allocate();
    // The default menu is written as the same JSON a page could send, so it goes through the same
    // checks: {"action": "quit"} becomes a predefined item with its usual text and shortcut. "new"
    // without items makes an empty menu.
    Json wanted_items =
        operation == "new"
            ? (member(args, "items") ? args["items"] : Json::array())
            : Json::array({
                  {{"text", "File"}, {"items", {{{"action", "quit"}}}}},
                  {{"text", "Edit"},
                   {"items",
                    {{{"action", "undo"}},
                     {{"action", "redo"}},
                     {{"kind", "separator"}},
                     {{"action", "cut"}},
                     {{"action", "copy"}},
                     {{"action", "paste"}},
                     {{"kind", "separator"}},
                     {{"action", "select_all"}}}}},
                  {{"text", "Window"}, {"items", {{{"action", "minimize"}}, {{"action", "maximize"}}}}},
                  {{"text", "Help"}, {"items", {{{"action", "about"}}}}},
              });
    auto children = make_items(wanted_items, operation);
    if (!children)
      return fail(children.error());
    if (menu.id.empty())
      menu.id = "menu-" + std::to_string(menu.rid);
    menu.children = children.value();
    const ResourceId rid = menu.rid;
    nodes_.emplace(rid, std::move(menu));
    for (ResourceId child : children.value())
      nodes_.at(child).parent = rid;
    ++revision_;
    return describe(rid);
  }

  if (operation == "append" || operation == "prepend" || operation == "insert") {
    auto menu = container(args, operation);
    if (!menu)
      return fail(menu.error());
    // No position means the end, which is how "append" works.
    std::optional<std::size_t> position;
    if (operation == "prepend")
      position = 0;
    if (operation == "insert") {
      auto at = number_option(args, "position", operation);
      if (!at)
        return fail(at.error());
      position = at.value();
    }
    const Json *items = member(args, "items");
    auto placed = place(menu.value(), items ? *items : Json(), position, operation);
    if (!placed)
      return fail(placed.error());
    return Json(nullptr);
  }

  if (operation == "remove") {
    auto menu = container(args, operation);
    if (!menu)
      return fail(menu.error());
    auto item = node_of(args, "item", operation);
    if (!item)
      return fail(item.error());
    // Only a direct child counts; an item inside a submenu of this menu is refused, and the
    // submenu has to be named instead.
    if (item.value()->parent != menu.value())
      return fail("The menu item " + std::to_string(item.value()->rid) + " is not in this menu");
    // The item is detached and not dropped, so its id stays valid and it can go into a menu again.
    detach(item.value()->rid);
    return Json(nullptr);
  }

  if (operation == "remove_at") {
    auto menu = container(args, operation);
    if (!menu)
      return fail(menu.error());
    auto at = number_option(args, "position", operation);
    if (!at)
      return fail(at.error());
    auto &children = nodes_.at(menu.value()).children;
    // A position past the end answers null and is no error, unlike for "insert". With three items,
    // 0 to 2 remove one, and 3 answers null.
    if (at.value() >= children.size())
      return Json(nullptr);
    // The id is copied first because detach removes it from this very list. The description still
    // works afterwards, as the node stays in the table.
    const ResourceId rid = children[at.value()];
    detach(rid);
    return describe(rid);
  }

  if (operation == "items") {
    auto menu = container(args, operation);
    if (!menu)
      return fail(menu.error());
    // Lists direct children only; a submenu shows how many items it holds, not which.
    Json out = Json::array();
    for (ResourceId child : nodes_.at(menu.value()).children)
      out.push_back(describe(child));
    return out;
  }

  if (operation == "get") {
    auto menu = container(args, operation);
    if (!menu)
      return fail(menu.error());
    const Json *id = member(args, "id");
    if (!id || !id->is_string())
      return fail("The option id of menu.get must be a string");
    // Depth first, so that an item of a submenu is found as well.
    std::vector<ResourceId> pending(nodes_.at(menu.value()).children.rbegin(),
                                    nodes_.at(menu.value()).children.rend());
    // pending is a stack with the next item on top, which is why children go in reversed. For [A
    // holding B and C, D] the visits are A, B, C, D. When several items share an id, the first in
    // reading order is answered.
    while (!pending.empty()) {
      const MenuNode &node = nodes_.at(pending.back());
      pending.pop_back();
      if (node.id == id->get<std::string>())
        return describe(node.rid);
      pending.insert(pending.end(), node.children.rbegin(), node.children.rend());
    }
    return Json(nullptr);
  }

  // From here on, each operation works on the one item named by rid. A submenu is allowed, a
  // top-level menu is not.
  auto item = node_of(args, "rid", operation);
  if (!item) {
    // A menu named where an item is meant gets a text of its own.
    auto rid = rid_option(args, "rid", operation);
    // The test with handles keeps this text to known operations. The subject is picked by a part
    // of the operation's name, so "is_checked" and "set_checked" both give "check mark", and what
    // is left over is the accelerator.
    if (rid && find(rid.value()) && handles(operation))
      return fail("A menu has no " +
                  std::string(operation.find("text") != std::string_view::npos      ? "text"
                              : operation.find("checked") != std::string_view::npos ? "check mark"
                              : operation.find("enabled") != std::string_view::npos ? "enabled state"
                              : operation == "set_icon"                             ? "icon"
                                                                                    : "accelerator") +
                  ": its items do");
    return fail(item.error());
  }
  MenuNode &node = *item.value();
  const std::string named = "The menu item " + std::to_string(node.rid);

  if (operation == "text") {
    // Menus were refused by the lookup above, so a separator is the only kind that fails here.
    if (!has_text(node.kind))
      return fail("A separator has no text");
    return Json(node.text);
  }
  if (operation == "set_text") {
    if (!has_text(node.kind))
      return fail("A separator has no text");
    const Json *text = member(args, "text");
    if (!text || !text->is_string())
      return fail("The option text of menu.set_text must be a string");
    node.text = text->get<std::string>();
    ++revision_;
    return Json(nullptr);
  }
  if (operation == "is_checked" || operation == "set_checked") {
    if (node.kind != MenuKind::check)
      return fail(named + " has no check mark: it is not a check item");
    if (operation == "is_checked")
      return Json(node.checked);
    auto checked = flag_option(args, "checked", operation);
    if (!checked)
      return fail(checked.error());
    node.checked = checked.value();
    // Counts as a change even when the value stays the same, unlike note_checked.
    ++revision_;
    return Json(nullptr);
  }
  if (operation == "is_enabled" || operation == "set_enabled") {
    if (!has_text(node.kind))
      return fail("A separator cannot be enabled or disabled");
    if (operation == "is_enabled")
      return Json(node.enabled);
    auto enabled = flag_option(args, "enabled", operation);
    if (!enabled)
      return fail(enabled.error());
    node.enabled = enabled.value();
    ++revision_;
    return Json(nullptr);
  }
  if (operation == "set_icon") {
    if (!has_text(node.kind))
      return fail("A separator has no icon");
    const Json *icon = member(args, "icon");
    // A missing or null icon removes the present one, and this works without an icon resolver too.
    if (!icon) {
      node.icon.reset();
    } else {
      if (!icons_)
        return fail("Menu icons cannot be shown here");
      // The icon is resolved before the node is touched, so a refused one leaves the old icon in
      // place.
      auto pixels = icons_(*icon);
      if (!pixels)
        return fail(pixels.error());
      node.icon = std::move(pixels).value();
    }
    ++revision_;
    return Json(nullptr);
  }
  if (operation == "set_accelerator") {
    if (node.kind != MenuKind::normal && node.kind != MenuKind::check && node.kind != MenuKind::predefined)
      return fail("A " + std::string(kind_name(node.kind)) + " has no accelerator");
    const Json *accelerator = member(args, "accelerator");
    // Clears both forms together: the text shown to the page and the toolkit's version always
    // belong to the same shortcut.
    if (!accelerator) {
      node.accelerator.clear();
      node.toolkit_accelerator.clear();
    } else {
      if (!accelerator->is_string())
        return fail(
            "The option accelerator of menu.set_accelerator must be a string such as \"CmdOrCtrl+O\"");
      // Converted before either form is stored, so a refusal keeps the old shortcut. An empty
      // string is refused here, while make_item takes it to mean no shortcut; clearing needs null
      // or no option at all.
      auto toolkit = toolkit_accelerator(accelerator->get<std::string>());
      if (!toolkit)
        return fail(toolkit.error());
      node.accelerator = accelerator->get<std::string>();
      node.toolkit_accelerator = std::move(toolkit).value();
    }
    ++revision_;
    return Json(nullptr);
  }
  // An unknown operation gets this far only if its rid names an item; otherwise the failed lookup
  // answers first.
  return fail("menu." + std::string(operation) + " is not an operation of the menu tree");
}

} // namespace tavro
