/*
 * Builds the top-level GTK window around a WebKit view and pushes host events into the page.
 * open() makes the web context, the content manager, the view and the window in that order, since
 * each is handed to the next, then installs the page scripts and asks for the start page. The
 * scripts carry a secret tied to one load, so renew_page_scripts() has to run before a load
 * begins. Events travel the other way as small scripts run in the page.
 */
#include "web_window.hpp"

#include "application.hpp"
#include "asset_scheme.hpp"
#include "automation.hpp"
#include "close_guard.hpp"
#include "downloads.hpp"
#include "drag_and_drop.hpp"
#include "gobject_ptr.hpp"
#include "lib/core/blob_store.hpp"
#include "lib/core/identity.hpp"
#include "lib/core/startup_trace.hpp"
#include "lib/core/test_hooks.hpp"
#include "lib/core/usable_cores.hpp"
#include "lib/core/test_service_urls.hpp"
#include "lib/core/waiting_writes.hpp"
#include "navigation_policy.hpp"
#include "page_bytes.hpp"
#include "page_channel.hpp"
#include "renderer_recovery.hpp"

#include <filesystem>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace tavro {
namespace {

void set_window_icon(GtkWindow *window, const Bytes &png) {
  if (png.empty())
    return;
  auto loader = adopt(gdk_pixbuf_loader_new());
  if (gdk_pixbuf_loader_write(loader.get(), png.data(), png.size(), nullptr) &&
      gdk_pixbuf_loader_close(loader.get(), nullptr)) {
    // The pixbuf belongs to the loader; the window takes its own reference, so the icon outlasts
    // this function.
    if (GdkPixbuf *icon = gdk_pixbuf_loader_get_pixbuf(loader.get()))
      gtk_window_set_icon(window, icon);
  }
}

WebKitWebContext *new_persistent_context(const AppPaths &paths) {
  // A folder that cannot be made does not stop the start: the error is dropped and the paths are
  // used as they are.
  std::error_code ignored;
  std::filesystem::create_directories(paths.web_data_dir(), ignored);
  std::filesystem::create_directories(paths.web_cache_dir(), ignored);
  // A persistent data manager keeps local storage and IndexedDB between runs.
  auto manager =
      adopt(webkit_website_data_manager_new("base-data-directory", paths.web_data_dir().c_str(),
                                            "base-cache-directory", paths.web_cache_dir().c_str(), nullptr));
  // The context keeps its own reference to the manager, and the caller owns the context.
  return webkit_web_context_new_with_website_data_manager(manager.get());
}

void apply_view_settings(WebKitWebView *view, const ShellOptions &options) {
  WebKitSettings *settings = webkit_web_view_get_settings(view);
  webkit_settings_set_enable_javascript(settings, TRUE);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);
  webkit_settings_set_allow_universal_access_from_file_urls(settings, FALSE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, options.console_to_stdout);
}

} // namespace

std::string own_origin() {
  return std::string(identity::scheme) + "://" + std::string(identity::scheme_host) + "/";
}

WebWindow::WebWindow(Application &app) : app_(app) {}

// The window goes first, taking the view with it while the content manager and context are still
// held. After the user has closed the window, window_ is already null and that step is skipped.
WebWindow::~WebWindow() {
  if (window_)
    gtk_widget_destroy(window_);
  if (content_)
    g_object_unref(content_);
  if (context_)
    g_object_unref(context_);
}

// False before open() has made the view and while the view has no address.
bool WebWindow::showing_own_page() const {
  const char *uri = view_ ? webkit_web_view_get_uri(view_) : nullptr;
  return uri && std::string_view(uri).starts_with(own_origin());
}

void WebWindow::renew_page_scripts() {
  secret_ = random_token();
  app_.blobs().clear();
  app_.page_loading();
  // User scripts stay in the manager across loads; without this, an older set with a stale secret
  // would run beside the new one.
  webkit_user_content_manager_remove_all_scripts(content_);
  // Together with the top-frame setting, this keeps the scripts, and so the secret, out of
  // subframes and pages on other schemes.
  const std::string allow = std::string(identity::scheme) + "://*/*";
  const char *allow_list[] = {allow.c_str(), nullptr};
  // Published before any other script of the page: the cores the process may use, and for test
  // runs only, the fake services' addresses and the test switches.
  for (const std::string &published : {usable_cores_page_script(usable_core_count()),
                                       test_service_urls_page_script(), test_hooks_page_script()}) {
    if (published.empty())
      continue;
    WebKitUserScript *user_script =
        webkit_user_script_new(published.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, nullptr);
    webkit_user_content_manager_add_script(content_, user_script);
    webkit_user_script_unref(user_script);
  }
  // Each script becomes the body of a function called at once with the secret as a quoted JSON
  // string. The line break after the source keeps a trailing // comment in it from swallowing the
  // closing brace.
  for (const PageScript &script : app_.context().page_scripts) {
    // The secret lives only in this closure, never on the page's window.
    const std::string source = "(function (channelSecret) {\n" + script.source + "\n})(" +
                               Json(secret_).dump() + ");\n//# sourceURL=tavro-shell/" + script.name;
    WebKitUserScript *user_script =
        webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, nullptr);
    webkit_user_content_manager_add_script(content_, user_script);
    webkit_user_script_unref(user_script);
  }
}

// Call it once per object: the owned pointers are assigned without releasing earlier values.
void WebWindow::open() {
  const AppContext &config = app_.context();
  const ShellOptions &options = app_.options();

  trace_startup("window opening");
  context_ = new_persistent_context(app_.paths());
  register_asset_scheme(context_, *this);
  install_page_bytes_extension(context_);
  install_downloads(context_);
  content_ = webkit_user_content_manager_new();
  connect_page_channel(content_, *this);

  // These properties can only be set while the view is being constructed.
  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_, "user-content-manager",
                                       content_, "is-controlled-by-automation", options.automation, nullptr));
  trace_startup("web view made");
  apply_view_settings(view_, options);
  connect_page_bytes(*this);
  install_navigation_policy(*this);
  install_renderer_recovery(*this);
  if (config.window.file_drop)
    install_drag_and_drop(*this);
  if (options.automation)
    allow_automation(context_, *this);

  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow *window = GTK_WINDOW(window_);
  gtk_window_set_title(window, config.window.title.c_str());
  gtk_window_set_default_size(window, static_cast<int>(config.window.width),
                              static_cast<int>(config.window.height));
  gtk_window_set_resizable(window, config.window.resizable);
  gtk_window_set_decorated(window, config.window.decorated);
  gtk_window_set_keep_above(window, config.window.always_on_top);
  if (config.window.centered)
    gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  if (config.window.maximized)
    gtk_window_maximize(window);
  if (config.window.fullscreen)
    gtk_window_fullscreen(window);
  set_window_icon(window, config.window_icon_png);
  // The view fills a box of its own, where the page's menu bar, when it sets one, goes above it.
  GtkWidget *content = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  // The new view has a floating reference; packing it makes the box, and through it the window,
  // the owner.
  gtk_box_pack_end(GTK_BOX(content), GTK_WIDGET(view_), TRUE, TRUE, 0);
  gtk_container_add(GTK_CONTAINER(window_), content);

  // Closing the window ends the event loop, and so the process; the user is asked first while the
  // page holds changes it could not store.
  install_close_guard(window_, app_.state<WaitingWrites>());
  // Clearing window_ keeps the destructor and the "close" handler from destroying the window
  // twice. The unary plus turns the lambda into the plain function pointer G_CALLBACK needs.
  g_signal_connect(window_, "destroy", G_CALLBACK(+[](GtkWidget *, gpointer data) {
                     static_cast<WebWindow *>(data)->window_ = nullptr;
                     gtk_main_quit();
                   }),
                   this);
  // Reached when the page calls window.close(); destroying the window then sets off the handler
  // above.
  g_signal_connect(view_, "close", G_CALLBACK(+[](WebKitWebView *, gpointer data) {
                     if (GtkWidget *widget = static_cast<WebWindow *>(data)->window_)
                       gtk_widget_destroy(widget);
                   }),
                   this);

  // Must come before the load, because the scripts are injected at document start.
  renew_page_scripts();
  const std::string start = own_origin() + config.window.page;
  webkit_web_view_load_uri(view_, start.c_str());
  gtk_widget_show_all(window_);
  trace_startup("window shown, page asked for");
}

// Events are dropped, not queued, while another page or none is showing.
void WebWindow::deliver_event(const std::string &event, const Json &payload,
                              const std::optional<std::string> &target) {
  if (!view_ || !showing_own_page())
    return;
  // Event "saved" with payload {"n":1} and no target ends in deliver("saved", {"n":1}, null). The
  // && makes it a no-op where the page has no internals object, and invalid UTF-8 in the payload
  // is replaced instead of throwing.
  const std::string script =
      "window.__TAVRO_INTERNALS__ && window.__TAVRO_INTERNALS__.deliver(" + Json(event).dump() + ", " +
      payload.dump(-1, ' ', false, Json::error_handler_t::replace) + ", " +
      (target ? Json(*target) : Json()).dump(-1, ' ', false, Json::error_handler_t::replace) + ");";
  webkit_web_view_evaluate_javascript(view_, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
}

} // namespace tavro
