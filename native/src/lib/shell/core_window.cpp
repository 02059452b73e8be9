// The window group: what GTK and GDK tell of the window "main" (title, theme, scale, place and size,
// monitors, pointer, states) and the one change the page may make, toggling maximisation. Positions
// and sizes are in the device's pixels.
#include "core_services.hpp"
#include "core_window_access.hpp"
#include "gobject_ptr.hpp"

#include <functional>
#include <map>

namespace tavro {
namespace {

// GDK's rectangles are in logical pixels; both corner and size are multiplied by the scale. An
// area of 1920 by 1080 at scale 2 is answered as 3840 by 2160.
Json rectangle(const GdkRectangle &area, int scale) {
  return Json{{"position", physical_point(area.x, area.y, scale)},
              {"size", physical_size(area.width, area.height, scale)}};
}

Json monitor_json(GdkMonitor *monitor) {
  // GDK may have no monitor to give, for instance when none is marked primary; the page then gets
  // null.
  if (!monitor)
    return Json();
  GdkRectangle geometry, work_area;
  gdk_monitor_get_geometry(monitor, &geometry);
  gdk_monitor_get_workarea(monitor, &work_area);
  // Each monitor is converted with its own scale, not the window's, so monitors of different
  // density may be described side by side.
  const int scale = gdk_monitor_get_scale_factor(monitor);
  const char *model = gdk_monitor_get_model(monitor);
  Json described = rectangle(geometry, scale);
  described["name"] = model ? Json(model) : Json();
  described["scaleFactor"] = scale;
  described["workArea"] = rectangle(work_area, scale);
  return described;
}

// Answers "dark" if the application prefers dark or the theme's name ends in "-dark" or ":dark",
// else "light". "Adwaita-dark" is dark by its name alone; "Adwaita" is dark only with the
// preference set.
std::string theme_of(GtkWidget *widget) {
  GtkSettings *settings = gtk_widget_get_settings(widget);
  gboolean prefers_dark = FALSE;
  gchar *theme = nullptr;
  g_object_get(settings, "gtk-application-prefer-dark-theme", &prefers_dark, "gtk-theme-name", &theme,
               nullptr);
  // g_object_get hands over a newly allocated string, which this frees on return. The view below
  // points into it, so the owner has to live until the name has been tested.
  const GCharPtr owned(theme);
  const std::string_view name = theme ? theme : "";
  return prefers_dark || name.ends_with("-dark") || name.ends_with(":dark") ? "dark" : "light";
}

// A snapshot of borrowed pointers, filled anew for each call and not kept after it.
struct Window {
  GtkWindow *gtk;
  GdkWindow *gdk; // null until the window is shown
  int scale;

  // Before there is a GDK window every state reads as false, so the state queries answer instead
  // of failing.
  bool has_state(GdkWindowState state) const { return gdk && (gdk_window_get_state(gdk) & state); }
};

using Query = std::function<Result<CommandValue>(const Window &, const ServiceOptions &)>;

Result<CommandValue> value(Json json) {
  return CommandValue(std::move(json));
}

// Guards the queries that need a GDK window: the reader runs only if there is one, and it runs
// before this returns, which is why the callers may capture their locals by reference.
Result<CommandValue> shown_only(const Window &window, const std::function<Json()> &read) {
  if (!window.gdk)
    return fail("The window is not shown yet");
  return value(read());
}

// The operations by name, built on first use and kept for the life of the program. The entries
// capture nothing and get the window and options at each call, so they hold no state between
// calls. A new query needs only an entry here.
const std::map<std::string, Query, std::less<>> &queries() {
  static const std::map<std::string, Query, std::less<>> table = {
      {"title",
       [](const Window &w, const ServiceOptions &) {
         // GTK returns null for a window whose title was never set; the page gets an empty string.
         const char *title = gtk_window_get_title(w.gtk);
         return value(title ? title : "");
       }},
      {"theme", [](const Window &w, const ServiceOptions &) { return value(theme_of(GTK_WIDGET(w.gtk))); }},
      {"scale_factor", [](const Window &w, const ServiceOptions &) { return value(w.scale); }},
      {"inner_position",
       [](const Window &w, const ServiceOptions &) {
         return shown_only(w, [&] {
           int x = 0, y = 0;
           gdk_window_get_origin(w.gdk, &x, &y);
           return physical_point(x, y, w.scale);
         });
       }},
      {"outer_position",
       [](const Window &w, const ServiceOptions &) {
         return shown_only(w, [&] {
           GdkRectangle frame;
           // The frame extents take in the window manager's title bar and borders, unlike the
           // origin and size of the GDK window that the inner queries use.
           gdk_window_get_frame_extents(w.gdk, &frame);
           return physical_point(frame.x, frame.y, w.scale);
         });
       }},
      {"inner_size",
       [](const Window &w, const ServiceOptions &) {
         return shown_only(w, [&] {
           return physical_size(gdk_window_get_width(w.gdk), gdk_window_get_height(w.gdk), w.scale);
         });
       }},
      {"outer_size",
       [](const Window &w, const ServiceOptions &) {
         return shown_only(w, [&] {
           GdkRectangle frame;
           gdk_window_get_frame_extents(w.gdk, &frame);
           return physical_size(frame.width, frame.height, w.scale);
         });
       }},
      {"current_monitor",
       [](const Window &w, const ServiceOptions &) {
         return shown_only(w, [&] {
           return monitor_json(gdk_display_get_monitor_at_window(gdk_window_get_display(w.gdk), w.gdk));
         });
       }},
      {"primary_monitor",
       [](const Window &, const ServiceOptions &) {
         return value(monitor_json(gdk_display_get_primary_monitor(gdk_display_get_default())));
       }},
      {"available_monitors",
       [](const Window &, const ServiceOptions &) {
         GdkDisplay *display = gdk_display_get_default();
         Json monitors = Json::array();
         for (int i = 0; i < gdk_display_get_n_monitors(display); ++i)
           monitors.push_back(monitor_json(gdk_display_get_monitor(display, i)));
         return value(std::move(monitors));
       }},
      {"monitor_from_point",
       [](const Window &, const ServiceOptions &options) -> Result<CommandValue> {
         // Both coordinates are required. If both are wrong, the error for x is the one answered.
         auto x = options.required_number("x");
         auto y = options.required_number("y");
         if (!x.ok())
           return fail(x.error());
         if (!y.ok())
           return fail(y.error());
         // The point is in the device's pixels, as the monitors' places are.
         GdkDisplay *display = gdk_display_get_default();
         for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
           GdkMonitor *monitor = gdk_display_get_monitor(display, i);
           GdkRectangle area;
           gdk_monitor_get_geometry(monitor, &area);
           const int scale = gdk_monitor_get_scale_factor(monitor);
           // The left and top edges belong to the monitor, the right and bottom ones do not, so
           // neighbours never both claim a point. With two monitors 1920 wide side by side at
           // scale 1, x = 1919 is on the first and x = 1920 on the second. Should areas overlap,
           // as with mirrored screens, the first in GDK's order wins.
           if (x.value() >= area.x * scale && x.value() < (area.x + area.width) * scale &&
               y.value() >= area.y * scale && y.value() < (area.y + area.height) * scale)
             return value(monitor_json(monitor));
         }
         // A point outside every monitor is not an error: the answer is null.
         return value(Json());
       }},
      {"cursor_position",
       [](const Window &w, const ServiceOptions &) {
         GdkDisplay *display = gdk_display_get_default();
         GdkDevice *pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
         int x = 0, y = 0;
         // A seat may lack a pointer; the position then stays at 0, 0.
         if (pointer)
           gdk_device_get_position(pointer, nullptr, &x, &y);
         return value(physical_point(x, y, w.scale));
       }},
      {"activity_name",
       [](const Window &, const ServiceOptions &) -> Result<CommandValue> {
         // Listed although it can only fail, so the page learns the reason instead of hearing that
         // the operation does not exist.
         return fail("Activity names are not on this platform: a window has one on Android only");
       }},
      {"scene_identifier",
       [](const Window &, const ServiceOptions &) -> Result<CommandValue> {
         return fail("Scene identifiers are not on this platform: a window has one on iOS only");
       }},
      {"is_always_on_top",
       [](const Window &w, const ServiceOptions &) { return value(w.has_state(GDK_WINDOW_STATE_ABOVE)); }},
      {"is_closable",
       [](const Window &w, const ServiceOptions &) { return value(bool(gtk_window_get_deletable(w.gtk))); }},
      {"is_decorated",
       [](const Window &w, const ServiceOptions &) { return value(bool(gtk_window_get_decorated(w.gtk))); }},
      {"is_enabled",
       [](const Window &w, const ServiceOptions &) {
         // The conversion to bool matters here and in the other entries that have it: gboolean is
         // an int, and without it the page would get 1 or 0 in place of true or false.
         return value(bool(gtk_widget_is_sensitive(GTK_WIDGET(w.gtk))));
       }},
      {"is_focused",
       [](const Window &w, const ServiceOptions &) { return value(bool(gtk_window_is_active(w.gtk))); }},
      {"is_fullscreen",
       [](const Window &w, const ServiceOptions &) {
         return value(w.has_state(GDK_WINDOW_STATE_FULLSCREEN));
       }},
      // GTK maximises any window that can be resized.
      {"is_maximizable",
       [](const Window &w, const ServiceOptions &) { return value(bool(gtk_window_get_resizable(w.gtk))); }},
      {"is_maximized",
       [](const Window &w, const ServiceOptions &) { return value(bool(gtk_window_is_maximized(w.gtk))); }},
      // A normal window can always be iconified; GTK has no switch against it.
      {"is_minimizable",
       [](const Window &w, const ServiceOptions &) {
         return value(gtk_window_get_type_hint(w.gtk) == GDK_WINDOW_TYPE_HINT_NORMAL);
       }},
      {"is_minimized", [](const Window &w,
                          const ServiceOptions &) { return value(w.has_state(GDK_WINDOW_STATE_ICONIFIED)); }},
      {"is_resizable",
       [](const Window &w, const ServiceOptions &) { return value(bool(gtk_window_get_resizable(w.gtk))); }},
      {"is_visible",
       [](const Window &w, const ServiceOptions &) {
         // This is the widget's own show flag, so a minimised window still counts as visible.
         return value(bool(gtk_widget_get_visible(GTK_WIDGET(w.gtk))));
       }},
      {"toggle_maximize",
       [](const Window &w, const ServiceOptions &) -> Result<CommandValue> {
         if (!gtk_window_get_resizable(w.gtk))
           return fail("The window cannot be maximised: it is not resizable");
         // GTK only passes the wish on to the window manager, and the state changes later. An
         // is_maximized query made right after the answer may therefore still see the old state.
         if (gtk_window_is_maximized(w.gtk))
           gtk_window_unmaximize(w.gtk);
         else
           gtk_window_maximize(w.gtk);
         return value(Json());
       }},
  };
  return table;
}

class WindowService : public BridgeService {
public:
  std::string_view name() const override { return "window"; }

  void call(Application &app, ServiceCall call) override {
    call.reply(answer(app, call.operation, call.args));
  }

private:
  static Result<CommandValue> answer(Application &app, const std::string &operation, const Json &args) {
    const ServiceOptions options("window." + operation, args);
    // Answered from the configured label before any window is looked up, so it works even when the
    // window is not open.
    if (operation == "get_all_windows")
      return value(Json::array({app.context().window.label}));
    // The name is looked up before the label, so an unknown operation is reported as such whatever
    // window the call names.
    const auto query = queries().find(operation);
    if (query == queries().end())
      return fail("The window group has no operation " + operation);
    auto window = labelled_window(app, options, "window");
    if (!window.ok())
      return fail(window.error());
    GtkWidget *toplevel = window.value()->toplevel();
    // labelled_window has made sure that the toplevel exists, but its GDK window may still be
    // null, which shown_only and has_state allow for.
    const Window w{GTK_WINDOW(toplevel), gtk_widget_get_window(toplevel),
                   gtk_widget_get_scale_factor(toplevel)};
    return query->second(w, options);
  }
};

} // namespace

std::unique_ptr<BridgeService> make_window_service() {
  return std::make_unique<WindowService>();
}

} // namespace tavro
