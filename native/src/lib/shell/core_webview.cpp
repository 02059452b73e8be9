// The web-view group: the one web view, "main", that fills the window "main": its place in the
// window, its size, and the developer tools shown or closed.
#include "core_services.hpp"
#include "core_window_access.hpp"

#include <webkit2/webkit2.h>

namespace tavro {
namespace {

class WebviewService : public BridgeService {
public:
  std::string_view name() const override { return "webview"; }

  void call(Application &app, ServiceCall call) override {
    call.reply(answer(app, call.operation, call.args));
  }

private:
  static Result<CommandValue> answer(Application &app, const std::string &operation, const Json &args) {
    const ServiceOptions options("webview." + operation, args);
    if (operation == "get_all") {
      const std::string &label = app.context().window.label;
      return CommandValue(Json::array({Json{{"label", label}, {"windowLabel", label}}}));
    }
    auto window = labelled_window(app, options, "web view");
    if (!window.ok())
      return fail(window.error());
    GtkWidget *view = GTK_WIDGET(window.value()->view());
    const int scale = gtk_widget_get_scale_factor(view);
    if (operation == "position") {
      int x = 0, y = 0;
      gtk_widget_translate_coordinates(view, window.value()->toplevel(), 0, 0, &x, &y);
      return CommandValue(physical_point(x, y, scale));
    }
    if (operation == "size")
      return CommandValue(
          physical_size(gtk_widget_get_allocated_width(view), gtk_widget_get_allocated_height(view), scale));
    if (operation == "toggle_devtools")
      return CommandValue(Json(toggle_devtools(window.value()->view())));
    return fail("The web-view group has no operation " + operation);
  }

  // Shows the inspector, or closes it when it is shown; answers whether it is now shown. The
  // developer extras it needs are switched on only while it is.
  static bool toggle_devtools(WebKitWebView *view) {
    WebKitSettings *settings = webkit_web_view_get_settings(view);
    WebKitWebInspector *inspector = webkit_web_view_get_inspector(view);
    if (webkit_settings_get_enable_developer_extras(settings)) {
      webkit_web_inspector_close(inspector);
      webkit_settings_set_enable_developer_extras(settings, FALSE);
      return false;
    }
    webkit_settings_set_enable_developer_extras(settings, TRUE);
    // Closed by its own window's button, it is closed for the next toggle too.
    if (!g_object_get_data(G_OBJECT(inspector), "tavro-watched")) {
      g_object_set_data(G_OBJECT(inspector), "tavro-watched", GINT_TO_POINTER(1));
      g_signal_connect(inspector, "closed", G_CALLBACK(+[](WebKitWebInspector *, gpointer data) {
                         webkit_settings_set_enable_developer_extras(WEBKIT_SETTINGS(data), FALSE);
                       }),
                       settings);
    }
    webkit_web_inspector_show(inspector);
    return true;
  }
};

} // namespace

std::unique_ptr<BridgeService> make_webview_service() {
  return std::make_unique<WebviewService>();
}

} // namespace tavro
