// The page's menus and tray icons as real GTK 3 menus and status icons. The menus are one tree of
// resources (lib/core/menu_tree) shown wherever the page put them: popped up over the web view, as
// the window's menu bar, or under a tray icon; whatever is shown is rebuilt after every change.
#pragma once

#include "bridge_service.hpp"
#include "lib/core/menu_tree.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

typedef struct _GtkWidget GtkWidget;
typedef struct _GtkAccelGroup GtkAccelGroup;

namespace tavro {

// Every menu and item is a handle in the application's resource table; closing the handle (or a
// new page load, which empties the table) frees the menu or item and what it holds.
class MenuShell : public std::enable_shared_from_this<MenuShell> {
public:
  MenuShell();
  ~MenuShell();
  MenuShell(const MenuShell &) = delete;
  MenuShell &operator=(const MenuShell &) = delete;

  // The tree, made on the first call with the application's name (for the About item).
  MenuTree &tree(Application &app);
  // One operation of the tree; the handles of items made by a call that fails are closed again.
  Result<Json> apply(Application &app, std::string_view operation, const Json &args);
  // The pixels of an image resource named by the page, for a menu item or a tray icon.
  Result<MenuIcon> icon(Application &app, const Json &image) const;
  // Called when the handle of `rid` is released: the menu or item goes, with what it holds.
  void forget(ResourceId rid);
  // What the handle of `rid` names, for refusals ("a menu", "a menu item").
  std::string_view kind_of(ResourceId rid) const;

  // A new GTK menu showing the menu or submenu `rid`, its items wired to their work (floating).
  GtkWidget *build_menu(Application &app, ResourceId rid);
  // Shows `rid` under the pointer, or at `point` of the web view.
  Result<void> popup(Application &app, ResourceId rid, std::optional<std::pair<int, int>> point);
  // Shows `rid` as the menu bar of the window, above the web view.
  Result<void> set_menu_bar(Application &app, ResourceId rid);
  // Rebuilds what is shown after a change of the tree; a menu that was closed is taken away.
  void refresh(Application &app);

  // The menu bar's menu, 0 when the window has none.
  ResourceId menu_bar() const { return bar_rid_; }

private:
  void populate(Application &app, GtkWidget *shell, ResourceId rid, GtkAccelGroup *accelerators);
  GtkWidget *item_widget(Application &app, const MenuNode &node, GtkAccelGroup *accelerators);

  ResourceId allocate();

  Application *app_ = nullptr;
  std::optional<MenuTree> tree_;
  std::vector<ResourceId> made_; // handles made by the call under way
  GtkWidget *popup_ = nullptr;   // a reference of our own
  ResourceId popup_rid_ = 0;
  GtkWidget *bar_ = nullptr; // owned by the window once packed
  ResourceId bar_rid_ = 0;
  GtkAccelGroup *accelerators_ = nullptr; // the menu bar's shortcuts, on the window
  std::uint64_t shown_revision_ = 0;
};

std::unique_ptr<BridgeService> make_menu_service(std::shared_ptr<MenuShell> menus);

} // namespace tavro
