// The page's menus as a tree of resources: menus, submenus and items with their texts, check marks,
// enabled states, icons and accelerators. No toolkit here: the shell shows a tree as real menus and
// rebuilds what it shows after every change, so every rule about what a menu may hold lives in one
// place and is tested without a display.
#pragma once

#include "json.hpp"
#include "resource_table.hpp"
#include "result.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavro {

// The event the page receives when the user chooses one of its own items (predefined items do
// their work themselves): {rid, id}, and `checked` for a check item.
inline constexpr const char *menu_item_event = "menu-item-click";

enum class MenuKind { menu, submenu, normal, check, separator, predefined };

// What a predefined item does when chosen, carried out by the shell itself.
enum class MenuAction { none, quit, undo, redo, cut, copy, paste, select_all, minimize, maximize, about };

struct MenuIcon {
  int width = 0;
  int height = 0;
  Bytes rgba; // width × height × 4 bytes, rows from the top
};

struct MenuNode {
  ResourceId rid = 0;
  std::string id;
  MenuKind kind = MenuKind::normal;
  std::string text;
  bool enabled = true;
  bool checked = false;
  std::string accelerator;         // as the page wrote it; empty for none
  std::string toolkit_accelerator; // the toolkit's form of it ("<Control>o")
  std::optional<MenuIcon> icon;
  MenuAction action = MenuAction::none;
  std::vector<ResourceId> children; // a menu's and a submenu's items, in order
  ResourceId parent = 0;            // the menu or submenu holding it; 0 for none
};

class MenuTree {
public:
  // Hands out the resource id of each new menu and item.
  using IdAllocator = std::function<ResourceId()>;
  // Turns an icon argument (an image's resource id) into its pixels, or says why it cannot.
  using IconResolver = std::function<Result<MenuIcon>(const Json &icon)>;

  explicit MenuTree(std::string product_name, IdAllocator allocate = {}, IconResolver icons = {});

  // Carries out one operation of the page's menu namespace on its arguments (the members named
  // below), answering what the page receives:
  //   new {id?, items?}                    → the menu's description
  //   create_default {}                    → the description of the desktop's usual menu
  //   append, prepend {rid, items}         → null; insert {rid, items, position} → null
  //   remove {rid, item}                   → null; remove_at {rid, position} → the item's description or null
  //   items {rid}                          → the descriptions of its items; get {rid, id} → one, or null
  //   text, is_checked, is_enabled {rid}   → the value
  //   set_text {rid, text}, set_checked {rid, checked}, set_enabled {rid, enabled} → null
  //   set_icon {rid, icon}, set_accelerator {rid, accelerator} → null (null clears)
  // `rid` names a menu or submenu for the operations on items, else an item. An item is given as
  // its resource id or as an object {text, id?, kind?, enabled?, checked?, accelerator?, icon?,
  // items?, action?}; `items` may be one such item or a list.
  Result<Json> apply(std::string_view operation, const Json &args);
  // Whether `operation` is one that apply carries out.
  static bool handles(std::string_view operation);

  const MenuNode *find(ResourceId rid) const;
  bool is_container(ResourceId rid) const;
  // A menu or submenu by its resource id, or a text saying why there is none.
  Result<ResourceId> container(const Json &args, std::string_view operation) const;
  // Frees a menu or item and everything inside it; an item leaves its menu first. False when the id
  // names nothing of this tree.
  bool close(ResourceId rid);
  // Counts every change, so that the shell knows when what it shows is out of date.
  std::uint64_t revision() const { return revision_; }
  // Called by the shell when the user toggled a check item.
  void note_checked(ResourceId rid, bool checked);
  Json describe(ResourceId rid) const;

private:
  Result<Json> carry_out(std::string_view operation, const Json &args);
  Result<ResourceId> make_item(const Json &wanted, std::string_view operation);
  Result<std::vector<ResourceId>> make_items(const Json &wanted_items, std::string_view operation);
  Result<void> place(ResourceId menu, const Json &wanted_items, std::optional<std::size_t> position,
                     std::string_view operation);
  Result<MenuNode *> node_of(const Json &args, const char *key, std::string_view operation);
  ResourceId allocate();
  // Takes an item out of the menu holding it.
  void detach(ResourceId rid);
  void drop(ResourceId rid);

  std::string product_name_;
  IdAllocator allocate_;
  IconResolver icons_;
  ResourceId next_ = 1;
  std::map<ResourceId, MenuNode> nodes_;
  std::uint64_t revision_ = 0;
};

// The name of a predefined action as the page writes it ("copy", "select_all"), and back.
std::optional<MenuAction> menu_action_named(std::string_view name);
std::string_view menu_action_name(MenuAction action);

} // namespace tavro
