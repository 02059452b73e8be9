/*
 * Keeps the page's tray icons as GTK status icons and answers the operations on them. A call is
 * first read into a request, then carried out: making an icon, finding or removing one by the
 * page's id, or changing one by its resource id. The icons live in the application's resource
 * table; the service itself holds only a map from page ids to resource ids, which is checked
 * against that table at each lookup. Clicks travel the other way, from GTK's signals to a popup
 * menu or an event for the page.
 */
#include "core_tray.hpp"

#include "application.hpp"
#include "gobject_ptr.hpp"
#include "lib/core/tray_request.hpp"

#include <gtk/gtk.h>
#ifdef GDK_WINDOWING_X11
#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#endif

#include <limits>
#include <map>
#include <string>

// GtkStatusIcon is the one tray icon GTK 3 has; it is deprecated in favour of nothing on GTK 3.
G_GNUC_BEGIN_IGNORE_DEPRECATIONS

namespace tavro {
namespace {

constexpr const char *not_shown_note = "No tray host on this desktop: the icon is not shown";

// Whether a tray host runs on the screen: it owns the selection _NET_SYSTEM_TRAY_S<screen>.
bool tray_host_present() {
#ifdef GDK_WINDOWING_X11
  // Only an X11 display can be asked: with no display, or under Wayland, the answer is false, and
  // icons are described as not shown.
  GdkDisplay *display = gdk_display_get_default();
  if (!display || !GDK_IS_X11_DISPLAY(display))
    return false;
  GdkScreen *screen = gdk_display_get_default_screen(display);
  const std::string selection =
      "_NET_SYSTEM_TRAY_S" + std::to_string(gdk_x11_screen_get_screen_number(screen));
  Display *x = GDK_DISPLAY_XDISPLAY(display);
  // For screen 0 the selection is "_NET_SYSTEM_TRAY_S0". Passing False makes XInternAtom create a
  // missing atom, so a desktop that never had a tray gives a valid atom without an owner, which
  // reads as no host.
  return XGetSelectionOwner(x, XInternAtom(x, selection.c_str(), False)) != None;
#else
  return false;
#endif
}

struct TrayIcon : Resource {
  // Hides the icon before the member's reference is dropped, so it leaves the notification area
  // even if something else still holds the GTK object.
  ~TrayIcon() override {
    if (icon)
      gtk_status_icon_set_visible(icon.get(), FALSE);
  }
  std::string_view kind() const override { return "a tray icon"; }

  ResourceId rid = 0;
  std::string id;
  GObjectPtr<GtkStatusIcon> icon;
  // Zero stands for no menu. The id may outlive the menu it names, so a click looks it up again
  // before using it.
  ResourceId menu = 0;
  bool menu_on_left_click = true;
  bool icon_as_template = false; // kept for the page; GTK has no template icons
  std::string temp_dir;
  std::string title;
  std::string tooltip;
  // Starts true because a new GtkStatusIcon is visible too; a request that leaves visibility out
  // therefore needs no GTK call for the two to agree.
  bool visible = true;
  bool own_icon = true; // the program's own icon, no image given
};

class TrayBridge;

// What a signal handler needs to reach its icon. It carries the resource id and not a pointer to
// the icon, so a click arriving after the icon was closed finds nothing instead of a dead object.
struct ClickHandle {
  TrayBridge *tray;
  Application *app;
  ResourceId rid;
};

class TrayBridge : public BridgeService {
public:
  explicit TrayBridge(std::shared_ptr<MenuShell> menus) : menus_(std::move(menus)) {}
  std::string_view name() const override { return "tray"; }

  // Replies exactly once on each path: at once with the reader's error if the request is
  // malformed, else with what carry_out answers.
  void call(Application &app, ServiceCall call) override {
    // A new icon's options come as one object.
    const bool wrapped = call.operation == "new" && call.args.is_object() && call.args.contains("options");
    auto request = read_tray_request(call.operation, wrapped ? call.args["options"] : call.args);
    if (!request)
      return call.reply(fail(request.error()));
    auto answer = carry_out(app, request.value());
    call.reply(answer ? Result<CommandValue>(CommandValue(std::move(answer).value())) : fail(answer.error()));
  }

  // A click on an icon: its menu when it has one for this button, else an event to the page.
  void clicked(Application &app, ResourceId rid, guint button, guint32 time) {
    // The returned handle must stay in scope for the whole method, since the reference taken from
    // it below points into the same object.
    auto found = app.resources().find<TrayIcon>(rid, "a tray icon");
    if (!found)
      return;
    TrayIcon &tray = *found.value();
    // Button 3 asks for the menu whatever the setting; other buttons do so only when
    // menu_on_left_click is set. With the setting off, button 1 sends a "left" event even if the
    // icon has a menu.
    const bool menu_wanted = button == 3 || tray.menu_on_left_click;
    if (menu_wanted && tray.menu != 0 && menus_->tree(app).is_container(tray.menu)) {
      GtkWidget *menu = menus_->build_menu(app, tray.menu);
      // GTK emits "deactivate" before it activates the chosen item, so destroying the menu
      // directly in this handler would take the item away before its action ran. The idle callback
      // waits until control is back in the main loop.
      g_signal_connect(menu, "deactivate", G_CALLBACK(+[](GtkMenuShell *shell, gpointer) {
                         // Destroyed once the menu has done its work.
                         g_idle_add(
                             +[](gpointer widget) -> gboolean {
                               gtk_widget_destroy(GTK_WIDGET(widget));
                               return G_SOURCE_REMOVE;
                             },
                             shell);
                       }),
                       nullptr);
      gtk_menu_popup(GTK_MENU(menu), nullptr, nullptr, gtk_status_icon_position_menu, tray.icon.get(), button,
                     time);
      return;
    }
    app.emit_event(tray_icon_event,
                   {{"rid", tray.rid}, {"id", tray.id}, {"button", button == 3 ? "right" : "left"}});
  }

private:
  Json describe(const TrayIcon &tray) const {
    // "visible" is what the page asked for and "shown" what the desktop can do: a visible icon
    // without a tray host gives visible true, shown false and the note.
    const bool host = tray_host_present();
    Json out = {{"rid", tray.rid},
                {"id", tray.id},
                {"visible", tray.visible},
                {"shown", host && tray.visible},
                {"title", tray.title.empty() ? Json(nullptr) : Json(tray.title)},
                {"tooltip", tray.tooltip.empty() ? Json(nullptr) : Json(tray.tooltip)},
                {"menu", tray.menu == 0 ? Json(nullptr) : Json(tray.menu)},
                {"showMenuOnLeftClick", tray.menu_on_left_click},
                {"iconAsTemplate", tray.icon_as_template},
                {"tempDirPath", tray.temp_dir.empty() ? Json(nullptr) : Json(tray.temp_dir)}};
    if (!host)
      out["note"] = not_shown_note;
    return out;
  }

  // Null selects the program's own icon, decoded from the context's PNG; anything else is resolved
  // to RGBA pixels by the menu shell.
  Result<void> set_image(Application &app, TrayIcon &tray, const Json &icon) {
    if (icon.is_null()) {
      const Bytes &png = app.context().window_icon_png;
      auto loader = adopt(gdk_pixbuf_loader_new());
      // The loader must be closed before its pixbuf is read, as closing completes the decoding. If
      // there is no PNG or it does not decode, the picture is left as it was.
      if (!png.empty() && gdk_pixbuf_loader_write(loader.get(), png.data(), png.size(), nullptr) &&
          gdk_pixbuf_loader_close(loader.get(), nullptr))
        gtk_status_icon_set_from_pixbuf(tray.icon.get(), gdk_pixbuf_loader_get_pixbuf(loader.get()));
      tray.own_icon = true;
      return {};
    }
    auto pixels = menus_->icon(app, icon);
    if (!pixels)
      return fail(pixels.error());
    const MenuIcon &image = pixels.value();
    // g_bytes_new copies the pixels, so the pixbuf does not depend on the lifetime of the image
    // returned by the menu shell. Rows are packed at four bytes a pixel: 32 pixels make a row of
    // 128 bytes.
    GBytesPtr bytes(g_bytes_new(image.rgba.data(), image.rgba.size()));
    auto pixbuf = adopt(gdk_pixbuf_new_from_bytes(bytes.get(), GDK_COLORSPACE_RGB, TRUE, 8, image.width,
                                                  image.height, image.width * 4));
    if (!pixbuf)
      return fail("The image cannot be shown as a tray icon");
    gtk_status_icon_set_from_pixbuf(tray.icon.get(), pixbuf.get());
    tray.own_icon = false;
    return {};
  }

  // Every change is checked before any is made, so a refused call changes nothing.
  Result<void> check(Application &app, const TrayChanges &changes) {
    if (changes.menu && *changes.menu && !menus_->tree(app).is_container(**changes.menu))
      return fail("No such menu: resource " + std::to_string(**changes.menu) + " is not a menu or submenu");
    // Resolves the image only to learn whether it can be; the pixels are dropped here and fetched
    // again by set_image. Null needs no check, since it means the program's own icon.
    if (changes.icon && !changes.icon->is_null())
      if (auto pixels = menus_->icon(app, *changes.icon); !pixels)
        return fail(pixels.error());
    return {};
  }

  Result<void> apply(Application &app, TrayIcon &tray, const TrayChanges &changes) {
    if (auto checked = check(app, changes); !checked)
      return checked;
    // The image goes first because it is the one step after the check that can still fail, and
    // returning here leaves the other fields untouched.
    if (changes.icon)
      if (auto set = set_image(app, tray, *changes.icon); !set)
        return set;
    // The outer optional tells whether the request mentions the field, the inner one whether it
    // holds a value. An absent menu keeps the old one, while an empty one resets it to 0. The
    // folder, title and tooltip below follow the same pattern.
    if (changes.menu)
      tray.menu = changes.menu->value_or(0);
    if (changes.menu_on_left_click)
      tray.menu_on_left_click = *changes.menu_on_left_click;
    if (changes.icon_as_template)
      tray.icon_as_template = *changes.icon_as_template;
    if (changes.temp_dir)
      tray.temp_dir = changes.temp_dir->value_or("");
    if (changes.title) {
      tray.title = changes.title->value_or("");
      gtk_status_icon_set_title(tray.icon.get(), tray.title.c_str());
    }
    if (changes.tooltip) {
      tray.tooltip = changes.tooltip->value_or("");
      gtk_status_icon_set_tooltip_text(tray.icon.get(),
                                       tray.tooltip.empty() ? nullptr : tray.tooltip.c_str());
    }
    if (changes.visible) {
      tray.visible = *changes.visible;
      gtk_status_icon_set_visible(tray.icon.get(), tray.visible);
    }
    return {};
  }

  // The icon with the page's id; an icon whose handle was closed is forgotten here.
  std::shared_ptr<TrayIcon> by_id(Application &app, const std::string &id) {
    const auto found = ids_.find(id);
    if (found == ids_.end())
      return nullptr;
    auto tray = app.resources().find<TrayIcon>(found->second, "a tray icon");
    // The stored id is compared as well, so an entry counts only while its resource is still the
    // icon registered under this name. Dropping a stale entry frees the id for a new icon.
    if (!tray || tray.value()->id != id) {
      ids_.erase(found);
      return nullptr;
    }
    return tray.value();
  }

  void connect_clicks(Application &app, TrayIcon &tray) {
    // Called once per connection, so each signal owns a separate handle, and GLib deletes it
    // through free_handle when that connection goes away. Sharing one handle would delete it
    // twice.
    const auto handle = [&] { return new ClickHandle{this, &app, tray.rid}; };
    const GClosureNotify free_handle =
        +[](gpointer data, GClosure *) { delete static_cast<ClickHandle *>(data); };
    g_signal_connect_data(tray.icon.get(), "activate", G_CALLBACK(+[](GtkStatusIcon *, gpointer data) {
                            auto &click = *static_cast<ClickHandle *>(data);
                            click.tray->clicked(*click.app, click.rid, 1, gtk_get_current_event_time());
                          }),
                          handle(), free_handle, GConnectFlags{});
    g_signal_connect_data(tray.icon.get(), "popup-menu",
                          G_CALLBACK(+[](GtkStatusIcon *, guint button, guint time, gpointer data) {
                            auto &click = *static_cast<ClickHandle *>(data);
                            click.tray->clicked(*click.app, click.rid, button, time);
                          }),
                          handle(), free_handle, GConnectFlags{});
  }

  Result<Json> carry_out(Application &app, const TrayRequest &request) {
    if (request.operation == "new") {
      if (!request.id.empty() && by_id(app, request.id))
        return fail("A tray icon with the id \"" + request.id + "\" already exists");
      // Checked before the GTK icon is made, so a refused request does not flash an icon in the
      // tray.
      if (auto checked = check(app, request.changes); !checked)
        return fail(checked.error());
      auto tray = std::make_shared<TrayIcon>();
      tray->icon = adopt(gtk_status_icon_new());
      gtk_status_icon_set_name(tray->icon.get(), app.context().identifier.c_str());
      gtk_status_icon_set_title(tray->icon.get(), app.context().product_name.c_str());
      TrayChanges changes = request.changes;
      // An icon without an image would be blank, so a missing one is turned into the null that
      // set_image reads as the program's own.
      if (!changes.icon)
        changes.icon = Json(nullptr);
      if (auto applied = apply(app, *tray, changes); !applied)
        return fail(applied.error());
      // Registered only after the changes were applied, so a failure leaves no resource behind.
      // The order below matters too: the default id is built from the resource id (7 gives
      // "tray-7"), and the click handles copy that id, which is 0 until now.
      tray->rid = app.resources().add(tray);
      tray->id = request.id.empty() ? "tray-" + std::to_string(tray->rid) : request.id;
      ids_[tray->id] = tray->rid;
      connect_clicks(app, *tray);
      return describe(*tray);
    }
    if (request.operation == "get_by_id") {
      auto tray = by_id(app, request.id);
      return tray ? describe(*tray) : Json(nullptr);
    }
    if (request.operation == "remove_by_id") {
      auto tray = by_id(app, request.id);
      if (!tray)
        return fail("No such tray icon: none has the id \"" + request.id + "\"");
      ids_.erase(request.id);
      app.resources().close(tray->rid);
      return Json(nullptr);
    }
    // Reached by whatever operation was not handled above: the icon is named by resource id, and
    // the request's changes are applied to it.
    auto found = app.resources().find<TrayIcon>(request.rid, "a tray icon");
    if (!found)
      return fail(found.error());
    if (auto applied = apply(app, *found.value(), request.changes); !applied)
      return fail(applied.error());
    return Json(nullptr);
  }

  std::shared_ptr<MenuShell> menus_;
  std::map<std::string, ResourceId> ids_; // the page's ids of its icons
};

} // namespace

// The menu shell must be the one that holds the page's menus, because the menu ids given to an
// icon are looked up in its tree.
std::unique_ptr<BridgeService> make_tray_service(std::shared_ptr<MenuShell> menus) {
  return std::make_unique<TrayBridge>(std::move(menus));
}

} // namespace tavro

G_GNUC_END_IGNORE_DEPRECATIONS
