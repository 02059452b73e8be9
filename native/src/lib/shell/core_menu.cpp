/*
 * Turns the nodes of a menu tree into GTK widgets and carries the page's menu calls to that tree.
 * A call enters at the bridge at the end, goes through MenuShell::apply to the tree, and then
 * refresh compares revision numbers to decide whether the bar and the open popup must be rebuilt.
 * A node is named by its resource id throughout: widgets keep the id rather than the node, and
 * look it up again when they are activated. Release runs the other way, from a handle's destructor
 * through forget to the tree and back to the widgets. The shell must be owned by a shared_ptr,
 * because its handles reach it through weak references.
 */
#include "core_menu.hpp"

#include "application.hpp"
#include "gobject_ptr.hpp"
#include "lib/core/rgba_image.hpp"
#include "web_window.hpp"

#include <algorithm>
#include <limits>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace tavro {
namespace {

// What an item's "activate" needs; freed with the item's widget.
// The page's handle on a menu or an item, in the resource table.
class MenuHandle : public Resource {
public:
  // The owner is held weakly, so handles left in the resource table do not keep the shell alive
  // and do nothing once it is gone.
  MenuHandle(std::weak_ptr<MenuShell> owner) : owner_(std::move(owner)) {}
  // Releasing the handle is what removes the node. A handle whose rid is still 0 was never given a
  // number, so there is nothing to forget.
  ~MenuHandle() override {
    if (auto owner = owner_.lock(); owner && rid != 0)
      owner->forget(rid);
  }
  std::string_view kind() const override {
    auto owner = owner_.lock();
    return owner ? owner->kind_of(rid) : "a closed menu";
  }
  // Stays 0 until MenuShell::allocate has put the handle in the table, since it is the table that
  // gives out the number.
  ResourceId rid = 0;

private:
  std::weak_ptr<MenuShell> owner_;
};

// Holds the rid and not a node pointer, because the node may leave the tree while the widget still
// exists. The shell and application pointers are borrowed.
struct ItemHandle {
  MenuShell *shell;
  Application *app;
  ResourceId rid;
};

// Gives null when there is no window or no view yet; callers test for that before they touch GTK.
GtkWidget *web_view_widget(Application &app) {
  return app.window() && app.window()->view() ? GTK_WIDGET(app.window()->view()) : nullptr;
}

// For a widget that sits in no window, gtk_widget_get_toplevel returns the topmost ancestor, or
// the widget itself, hence the type check before the cast.
GtkWindow *toplevel(Application &app) {
  GtkWidget *view = web_view_widget(app);
  GtkWidget *top = view ? gtk_widget_get_toplevel(view) : nullptr;
  return top && GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr;
}

// Does the work of a predefined item inside the program. Window and view may both be null here, so
// each case that needs one tests it first.
void run_action(Application &app, MenuAction action) {
  GtkWindow *window = toplevel(app);
  WebKitWebView *view = app.window() ? app.window()->view() : nullptr;
  // The editing commands go to WebKit, which applies them to whatever has the focus or selection
  // in the page.
  const auto edit = [view](const char *command) {
    if (view)
      webkit_web_view_execute_editing_command(view, command);
  };
  switch (action) {
  case MenuAction::none:
    return;
  case MenuAction::quit:
    if (window)
      gtk_widget_destroy(GTK_WIDGET(window)); // the window's end ends the event loop
    return;
  case MenuAction::undo:
    return edit(WEBKIT_EDITING_COMMAND_UNDO);
  case MenuAction::redo:
    return edit(WEBKIT_EDITING_COMMAND_REDO);
  case MenuAction::cut:
    return edit(WEBKIT_EDITING_COMMAND_CUT);
  case MenuAction::copy:
    return edit(WEBKIT_EDITING_COMMAND_COPY);
  case MenuAction::paste:
    return edit(WEBKIT_EDITING_COMMAND_PASTE);
  case MenuAction::select_all:
    return edit(WEBKIT_EDITING_COMMAND_SELECT_ALL);
  case MenuAction::minimize:
    if (window)
      gtk_window_iconify(window);
    return;
  case MenuAction::maximize:
    if (window && gtk_window_is_maximized(window))
      gtk_window_unmaximize(window);
    else if (window)
      gtk_window_maximize(window);
    return;
  case MenuAction::about:
    gtk_show_about_dialog(window, "program-name", app.context().product_name.c_str(), "version",
                          app.context().version.c_str(), nullptr);
    return;
  }
}

// Runs for each activated item that is not a submenu. The node is looked up afresh, and an item
// whose node has gone does nothing.
void on_item_activate(GtkMenuItem *widget, gpointer data) {
  const auto &handle = *static_cast<ItemHandle *>(data);
  Application &app = *handle.app;
  MenuTree &tree = handle.shell->tree(app);
  const MenuNode *node = tree.find(handle.rid);
  if (!node)
    return;
  // Predefined items end here: the page gets no event for them. Quitting may destroy this very
  // widget and its handle, so nothing may be read from either afterwards.
  if (node->kind == MenuKind::predefined)
    return run_action(app, node->action);
  Json payload = {{"rid", node->rid}, {"id", node->id}};
  if (node->kind == MenuKind::check) {
    // The toolkit has already toggled the mark; the tree follows it.
    const bool checked = gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(widget));
    // Only the tree is told. This handler calls no refresh, so the widget is not destroyed in the
    // middle of its own signal.
    tree.note_checked(node->rid, checked);
    payload["checked"] = checked;
  }
  app.emit_event(menu_item_event, std::move(payload));
}

// Makes a pixbuf from raw RGBA pixels, or null when the size and the data disagree; the item is
// then shown without an icon. A 32 x 32 icon must bring exactly 32 * 32 * 4 = 4096 bytes, since
// GTK would otherwise read past the buffer. The product is taken in size_t so that it is not
// computed in int.
GObjectPtr<GdkPixbuf> icon_pixbuf(const MenuIcon &icon) {
  if (icon.width <= 0 || icon.height <= 0 ||
      icon.rgba.size() != static_cast<std::size_t>(icon.width) * static_cast<std::size_t>(icon.height) * 4)
    return nullptr;
  // g_bytes_new copies the pixels, so the pixbuf does not depend on the node's own buffer.
  GBytesPtr bytes(g_bytes_new(icon.rgba.data(), icon.rgba.size()));
  auto pixbuf = adopt(gdk_pixbuf_new_from_bytes(bytes.get(), GDK_COLORSPACE_RGB, TRUE, 8, icon.width,
                                                icon.height, icon.width * 4));
  // A menu shows its icons at the size of a small icon.
  int size = 16;
  gtk_icon_size_lookup(GTK_ICON_SIZE_MENU, &size, nullptr);
  if (pixbuf && (icon.width > size || icon.height > size)) {
    // The longer side sets the scale, which keeps the proportions; smaller icons are never
    // enlarged. With size 16, a 64 x 32 icon has scale 0.25 and becomes 16 x 8. A 64 x 2 icon
    // would come out 0 high after truncation, so each side is held to at least 1.
    const double scale = static_cast<double>(size) / std::max(icon.width, icon.height);
    pixbuf = adopt(gdk_pixbuf_scale_simple(pixbuf.get(), std::max(1, static_cast<int>(icon.width * scale)),
                                           std::max(1, static_cast<int>(icon.height * scale)),
                                           GDK_INTERP_BILINEAR));
  }
  return pixbuf;
}

// Ends the watch set by watch_widget and empties the slot without destroying the widget. The watch
// must end before the slot's memory goes, or GObject would later write null into it. An empty slot
// is accepted.
void forget_widget(GtkWidget **slot) {
  if (*slot)
    g_object_remove_weak_pointer(G_OBJECT(*slot), reinterpret_cast<gpointer *>(slot));
  *slot = nullptr;
}

// GObject sets the slot to null when the widget is destroyed elsewhere, for example together with
// its window. The slot must be empty beforehand and must stay at the same address while the watch
// lasts.
void watch_widget(GtkWidget **slot, GtkWidget *widget) {
  *slot = widget;
  g_object_add_weak_pointer(G_OBJECT(widget), reinterpret_cast<gpointer *>(slot));
}

// gtk_container_get_children returns a new list, so destroying the children does not disturb the
// loop. Only the list is freed afterwards, not what it points to.
void clear_shell(GtkWidget *shell) {
  GList *children = gtk_container_get_children(GTK_CONTAINER(shell));
  for (GList *child = children; child; child = child->next)
    gtk_widget_destroy(GTK_WIDGET(child->data));
  g_list_free(children);
}

} // namespace

MenuShell::MenuShell() = default;

// The popup is destroyed and its reference dropped, since the shell holds one. The bar belongs to
// the window, so here it is only unwatched.
MenuShell::~MenuShell() {
  if (popup_) {
    GtkWidget *popup = popup_;
    forget_widget(&popup_);
    gtk_widget_destroy(popup);
    g_object_unref(popup);
  }
  forget_widget(&bar_);
  if (accelerators_)
    g_object_unref(accelerators_);
}

// The application of the first call is kept in app_, and later calls do not replace it. It is set
// before the tree is made because both callbacks, for new ids and for icons, read it.
MenuTree &MenuShell::tree(Application &app) {
  if (!tree_) {
    app_ = &app;
    tree_.emplace(
        app.context().product_name, [this] { return allocate(); },
        [this](const Json &image) { return icon(*app_, image); });
  }
  return *tree_;
}

// The tree calls this for each id it needs. weak_from_this gives an empty pointer if no shared_ptr
// owns the shell, and the handle could then never report its release.
ResourceId MenuShell::allocate() {
  auto handle = std::make_shared<MenuHandle>(weak_from_this());
  const ResourceId rid = app_->resources().add(handle);
  handle->rid = rid;
  // Noted so that apply can undo the handles of a call that fails.
  made_.push_back(rid);
  return rid;
}

// Runs one tree operation as a whole: ids handed out on the way are gathered in made_ and closed
// again on failure. The list is swapped into a local first, so made_ is empty before any handle is
// closed. Closing one leads to forget, which returns at once for an id the tree does not know.
Result<Json> MenuShell::apply(Application &app, std::string_view operation, const Json &args) {
  MenuTree &menus = tree(app);
  made_.clear();
  Result<Json> answer = menus.apply(operation, args);
  std::vector<ResourceId> made;
  made.swap(made_);
  if (!answer)
    for (ResourceId rid : made)
      app.resources().close(rid); // the tree holds none of them: the call changed nothing
  // Also reached after a failure; an unchanged revision makes it return at once.
  refresh(app);
  return answer;
}

Result<MenuIcon> MenuShell::icon(Application &app, const Json &image) const {
  // JSON keeps whole numbers as signed or unsigned, so both forms are accepted, while -1 and 3.0
  // are refused. The upper limit is tested at 64 bits, before the cast, so that a large number
  // cannot wrap round to another image's id.
  const bool whole =
      image.is_number_unsigned() || (image.is_number_integer() && image.get<std::int64_t>() >= 0);
  if (!whole || image.get<std::uint64_t>() > std::numeric_limits<ResourceId>::max())
    return fail("An icon must be given as an image's resource id");
  auto found =
      app.resources().find<RgbaImage>(static_cast<ResourceId>(image.get<std::uint64_t>()), "an image");
  if (!found)
    return fail(found.error());
  const RgbaImage &pixels = *found.value();
  return MenuIcon{static_cast<int>(pixels.width), static_cast<int>(pixels.height), pixels.rgba};
}

// Reached from a handle's destructor. An id that is not in the tree is ignored, which also stops
// the nested calls made by the loop at the end.
void MenuShell::forget(ResourceId rid) {
  if (!tree_ || !tree_->find(rid))
    return;
  // What the menu or item holds goes with it, handles and all.
  std::vector<ResourceId> inside;
  // Walks down with a stack of its own and gathers every id below rid. If 1 holds 2 and 3, and 3
  // holds 4, the stack starts as 2, 3 and inside becomes 3, 4, 2. The id itself is left out, as
  // its handle is the one already being released.
  std::vector<ResourceId> pending = tree_->find(rid)->children;
  while (!pending.empty()) {
    const ResourceId next = pending.back();
    pending.pop_back();
    inside.push_back(next);
    if (const MenuNode *node = tree_->find(next))
      pending.insert(pending.end(), node->children.begin(), node->children.end());
  }
  // The ids had to be gathered first, while the nodes could still be read. The tree lets go before
  // the handles are closed, because each of those calls forget again.
  tree_->close(rid);
  for (ResourceId held : inside)
    app_->resources().close(held);
  refresh(*app_);
}

std::string_view MenuShell::kind_of(ResourceId rid) const {
  const MenuNode *node = tree_ ? tree_->find(rid) : nullptr;
  if (!node)
    return "a closed menu";
  // Checks, separators and predefined items all fall under the last name.
  return node->kind == MenuKind::menu      ? "a menu"
         : node->kind == MenuKind::submenu ? "a submenu"
                                           : "a menu item";
}

// Builds one item and, for a submenu, everything under it: populate calls back here for each
// child. The accelerator group is null for popups.
GtkWidget *MenuShell::item_widget(Application &app, const MenuNode &node, GtkAccelGroup *accelerators) {
  if (node.kind == MenuKind::separator)
    return gtk_separator_menu_item_new();
  GtkWidget *item = node.kind == MenuKind::check ? gtk_check_menu_item_new() : gtk_menu_item_new();
  if (node.kind == MenuKind::check) // before "activate" is connected: setting the mark activates the item
    gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item), node.checked);

  // The page's text is shown as it stands: no mnemonic underscores.
  GtkWidget *label = gtk_accel_label_new(node.text.c_str());
  gtk_label_set_use_underline(GTK_LABEL(label), FALSE);
  // An accel label centres its text by default; 0 moves it to the left edge.
  gtk_label_set_xalign(GTK_LABEL(label), 0);
  if (!node.toolkit_accelerator.empty()) {
    guint key = 0;
    GdkModifierType modifiers{};
    gtk_accelerator_parse(node.toolkit_accelerator.c_str(), &key, &modifiers);
    // Key 0 means GTK could not parse the text; the item is then shown without a shortcut.
    // Otherwise the label shows the shortcut in every menu, but the keys work only where a group
    // was given, as for the menu bar.
    if (key != 0) {
      gtk_accel_label_set_accel(GTK_ACCEL_LABEL(label), key, modifiers);
      if (accelerators)
        gtk_widget_add_accelerator(item, "activate", accelerators, key, modifiers, GTK_ACCEL_VISIBLE);
    }
  }
  GObjectPtr<GdkPixbuf> pixbuf = node.icon ? icon_pixbuf(*node.icon) : nullptr;
  if (pixbuf) {
    GtkWidget *box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    gtk_box_pack_start(GTK_BOX(box), gtk_image_new_from_pixbuf(pixbuf.get()), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), label, TRUE, TRUE, 0);
    gtk_container_add(GTK_CONTAINER(item), box);
  } else {
    gtk_container_add(GTK_CONTAINER(item), label);
  }
  gtk_widget_set_sensitive(item, node.enabled);

  // A submenu's item only opens its menu, so it gets no "activate" handler and sends the page no
  // event.
  if (node.kind == MenuKind::submenu) {
    GtkWidget *submenu = gtk_menu_new();
    if (accelerators)
      gtk_menu_set_accel_group(GTK_MENU(submenu), accelerators);
    populate(app, submenu, node.rid, accelerators);
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), submenu);
  } else {
    // The closure owns the ItemHandle: GLib calls the second function when the handler is
    // disconnected, which happens at the latest when the item is destroyed.
    g_signal_connect_data(
        item, "activate", G_CALLBACK(on_item_activate), new ItemHandle{this, &app, node.rid},
        +[](gpointer data, GClosure *) { delete static_cast<ItemHandle *>(data); }, GConnectFlags{});
  }
  return item;
}

// Appends to what is already there, so a shell that is being rebuilt must be cleared first. An
// unknown rid adds nothing, and a child without a node is skipped.
void MenuShell::populate(Application &app, GtkWidget *shell, ResourceId rid, GtkAccelGroup *accelerators) {
  const MenuNode *menu = tree(app).find(rid);
  if (!menu)
    return;
  for (ResourceId child : menu->children)
    if (const MenuNode *node = tree(app).find(child))
      gtk_menu_shell_append(GTK_MENU_SHELL(shell), item_widget(app, *node, accelerators));
  // A GtkMenu shows only its children here and stays closed itself, so building a popup does not
  // open it.
  gtk_widget_show_all(shell);
}

GtkWidget *MenuShell::build_menu(Application &app, ResourceId rid) {
  GtkWidget *menu = gtk_menu_new();
  populate(app, menu, rid, nullptr);
  return menu;
}

// Builds a new menu on each call and replaces the one before. The view must be mapped, because GTK
// places the menu relative to a GDK window on the screen.
Result<void> MenuShell::popup(Application &app, ResourceId rid, std::optional<std::pair<int, int>> point) {
  GtkWidget *view = web_view_widget(app);
  GdkWindow *surface = view ? gtk_widget_get_window(view) : nullptr;
  if (!surface || !gtk_widget_get_mapped(view))
    return fail("The menu cannot be shown: the window is not on the screen");
  if (popup_) {
    GtkWidget *old = popup_;
    forget_widget(&popup_);
    gtk_widget_destroy(old);
    g_object_unref(old);
  }
  GtkWidget *menu = build_menu(app, rid);
  // A new widget's reference is floating; sinking it makes it the shell's own, matched by the
  // unref here on the next popup or in the destructor.
  g_object_ref_sink(menu);
  watch_widget(&popup_, menu);
  popup_rid_ = rid;
  // The menu was just built from this revision, so refresh leaves it alone until the tree changes
  // again.
  shown_revision_ = tree(app).revision();
  gtk_menu_attach_to_widget(GTK_MENU(menu), view, nullptr);

  // A rectangle of one pixel, used with two north-west gravities, puts the menu's top left corner
  // at the point.
  GdkRectangle at{0, 0, 1, 1};
  if (point) {
    at.x = point->first;
    at.y = point->second;
  } else {
    GdkSeat *seat = gdk_display_get_default_seat(gdk_window_get_display(surface));
    gdk_window_get_device_position(surface, gdk_seat_get_pointer(seat), &at.x, &at.y, nullptr);
  }
  // The view's own window may be a child window; the rectangle is taken in the view's coordinates.
  GtkAllocation allocation;
  gtk_widget_get_allocation(view, &allocation);
  if (!gtk_widget_get_has_window(view)) {
    at.x += allocation.x;
    at.y += allocation.y;
  }
  gtk_menu_popup_at_rect(GTK_MENU(menu), surface, &at, GDK_GRAVITY_NORTH_WEST, GDK_GRAVITY_NORTH_WEST,
                         nullptr);
  // gtk_menu_popup_at_rect returns nothing, so visibility is the only sign of failure. The hidden
  // menu stays in popup_ until the next call replaces it.
  if (!gtk_widget_get_visible(menu))
    return fail("The menu could not be shown: another program holds the pointer");
  return {};
}

// Works only when the view's parent is a GtkBox, where the bar can be packed. An existing bar is
// kept and refilled, so calling this again swaps the menu.
Result<void> MenuShell::set_menu_bar(Application &app, ResourceId rid) {
  GtkWidget *view = web_view_widget(app);
  GtkWidget *holder = view ? gtk_widget_get_parent(view) : nullptr;
  GtkWindow *window = toplevel(app);
  if (!holder || !GTK_IS_BOX(holder) || !window)
    return fail("The window has no place for a menu bar");
  // Made and added to the window once, then used again for every later bar.
  if (!accelerators_) {
    accelerators_ = gtk_accel_group_new();
    gtk_window_add_accel_group(window, accelerators_);
  }
  // Empty on the first call, after refresh has taken the bar away, or when the bar was destroyed
  // with its window.
  if (!bar_) {
    GtkWidget *bar = gtk_menu_bar_new();
    watch_widget(&bar_, bar);
    gtk_box_pack_start(GTK_BOX(holder), bar, FALSE, FALSE, 0);
    // Packing puts the bar after the view; position 0 moves it above.
    gtk_box_reorder_child(GTK_BOX(holder), bar, 0);
  }
  bar_rid_ = rid;
  // Destroying the old items also takes their shortcuts out of the accelerator group.
  clear_shell(bar_);
  populate(app, bar_, rid, accelerators_);
  gtk_widget_show(bar_);
  return {};
}

// Does nothing while the tree's revision is the one last shown, so it can be called after any
// operation.
void MenuShell::refresh(Application &app) {
  MenuTree &menus = tree(app);
  if (menus.revision() == shown_revision_)
    return;
  shown_revision_ = menus.revision();
  if (bar_ && bar_rid_ != 0) {
    clear_shell(bar_);
    if (menus.is_container(bar_rid_)) {
      populate(app, bar_, bar_rid_, accelerators_);
    } else {
      // The bar's menu was closed: the window goes back to the web view alone.
      GtkWidget *bar = bar_;
      forget_widget(&bar_);
      gtk_widget_destroy(bar);
      bar_rid_ = 0;
    }
  }
  // A hidden popup is not rebuilt, since the next popup call makes a new one anyway.
  if (popup_ && gtk_widget_get_visible(popup_)) {
    if (menus.is_container(popup_rid_)) {
      clear_shell(popup_);
      populate(app, popup_, popup_rid_, nullptr);
    } else {
      // Only closes the menu; the widget is kept until the next popup or the destructor.
      gtk_menu_popdown(GTK_MENU(popup_));
    }
  }
}

namespace {

// A point {x, y} of the web view, in its own (CSS pixel) coordinates.
Result<std::optional<std::pair<int, int>>> point_of(const Json &args) {
  // Arguments that are not an object count as having no point. An empty optional means the
  // pointer's place, which is not the same as a failure.
  const auto found = args.is_object() ? args.find("at") : args.end();
  if (found == args.end() || found->is_null())
    return std::optional<std::pair<int, int>>();
  const Json &at = *found;
  if (!at.is_object() || !at.contains("x") || !at.contains("y") || !at["x"].is_number() ||
      !at["y"].is_number())
    return fail("The option at of menu.popup must be a point {x, y} of the window");
  // Fractions are cut off toward zero: 10.9 becomes 10.
  return std::optional<std::pair<int, int>>(
      std::pair{static_cast<int>(at["x"].get<double>()), static_cast<int>(at["y"].get<double>())});
}

// The window a call names (the one window when it names none).
Result<void> check_window(Application &app, const Json &args) {
  const auto label = args.is_object() ? args.find("window") : args.end();
  if (label == args.end() || label->is_null() ||
      (label->is_string() && label->get<std::string>() == app.context().window.label))
    return {};
  // The replace handler keeps dump from throwing when the label holds invalid UTF-8.
  return fail("No such window: " + label->dump(-1, ' ', false, Json::error_handler_t::replace) +
              " (this program has one window, \"" + app.context().window.label + "\")");
}

// Sorts the page's calls: operations the tree handles go through apply, and the rest concern
// showing a menu. Each path replies once and returns.
class MenuBridge : public BridgeService {
public:
  explicit MenuBridge(std::shared_ptr<MenuShell> menus) : menus_(std::move(menus)) {}
  std::string_view name() const override { return "menu"; }

  void call(Application &app, ServiceCall call) override {
    MenuShell &menus = *menus_;
    MenuTree &tree = menus.tree(app);
    if (MenuTree::handles(call.operation)) {
      // A new menu's options come as one object.
      const bool wrapped = call.operation == "new" && call.args.is_object() && call.args.contains("options");
      Result<Json> answer = menus.apply(app, call.operation, wrapped ? call.args["options"] : call.args);
      if (!answer)
        return call.reply(fail(answer.error()));
      return call.reply(CommandValue(std::move(answer).value()));
    }
    if (call.operation == "popup") {
      auto rid = tree.container(call.args, call.operation);
      if (!rid)
        return call.reply(fail(rid.error()));
      if (auto window = check_window(app, call.args); !window)
        return call.reply(fail(window.error()));
      auto point = point_of(call.args);
      if (!point)
        return call.reply(fail(point.error()));
      auto shown = menus.popup(app, rid.value(), point.value());
      return call.reply(shown ? Result<CommandValue>(CommandValue(Json(nullptr))) : fail(shown.error()));
    }
    if (call.operation == "set_as_window_menu" || call.operation == "set_as_app_menu") {
      auto rid = tree.container(call.args, call.operation);
      if (!rid)
        return call.reply(fail(rid.error()));
      // One window: the application's menu is the menu bar of every window, that is of "main".
      const auto label = call.args.is_object() ? call.args.find("window") : call.args.end();
      // Only the window form looks at the label; for the application's menu a "window" argument is
      // ignored.
      if (call.operation == "set_as_window_menu" && label != call.args.end() && !label->is_null() &&
          (!label->is_string() || label->get<std::string>() != app.context().window.label))
        return call.reply(
            fail("No such window: " + label->dump(-1, ' ', false, Json::error_handler_t::replace) +
                 " (this program has one window, \"" + app.context().window.label + "\")"));
      auto set = menus.set_menu_bar(app, rid.value());
      return call.reply(set ? Result<CommandValue>(CommandValue(Json(nullptr))) : fail(set.error()));
    }
    // The menu's id is checked first, so a wrong id is reported as such before the general
    // refusal.
    if (call.operation == "set_as_help_menu" || call.operation == "set_as_windows_menu") {
      auto rid = tree.container(call.args, call.operation);
      if (!rid)
        return call.reply(fail(rid.error()));
      const std::string what = call.operation == "set_as_help_menu" ? "help menu" : "windows menu";
      return call.reply(
          fail("This desktop has no " + what +
               " of the application: GTK shows a menu only as a window's menu bar or as a popup"));
    }
    call.reply(fail("menu." + call.operation + " is not an operation of the menu service"));
  }

private:
  std::shared_ptr<MenuShell> menus_;
};

} // namespace

// The shell is shared with the tray service, so both work on the same tree and the same ids.
std::unique_ptr<BridgeService> make_menu_service(std::shared_ptr<MenuShell> menus) {
  return std::make_unique<MenuBridge>(std::move(menus));
}

} // namespace tavro
