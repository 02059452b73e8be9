/*
 * Allows automation on the web context and, once a driver starts a session, gives that session the
 * product's name and version and answers its request for a web view with the existing one. The
 * window's address is passed on to both signal handlers, so it must stay valid as long as they can
 * fire.
 */
#include "automation.hpp"

#include "application.hpp"
#include "web_window.hpp"

#include <webkit2/webkit2.h>

namespace tavro {

void allow_automation(WebKitWebContext *context, WebWindow &window) {
  webkit_web_context_set_automation_allowed(context, TRUE);
  g_signal_connect(context, "automation-started",
                   G_CALLBACK(+[](WebKitWebContext *, WebKitAutomationSession *session, gpointer data) {
                     auto &window = *static_cast<WebWindow *>(data);
                     WebKitApplicationInfo *info = webkit_application_info_new();
                     webkit_application_info_set_name(info, window.app().context().product_name.c_str());
                     const PackageInfo &package = window.app().context().package;
                     webkit_application_info_set_version(info, package.major, package.minor, package.patch);
                     webkit_automation_session_set_application_info(session, info);
                     // The session holds its own reference, so the one from creation is dropped
                     // here.
                     webkit_application_info_unref(info);
                     // The driver drives our one window; it never gets a second.
                     g_signal_connect(
                         session, "create-web-view",
                         G_CALLBACK(+[](WebKitAutomationSession *, gpointer data) -> WebKitWebView * {
                           return static_cast<WebWindow *>(data)->view();
                         }),
                         data);
                   }),
                   &window);
}

} // namespace tavro
