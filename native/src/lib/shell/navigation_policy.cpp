#include "navigation_policy.hpp"

#include "opener.hpp"
#include "web_window.hpp"

#include <array>
#include <string_view>
#include <webkit2/webkit2.h>

namespace tavro {
namespace {

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size())
    return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (g_ascii_tolower(text[i]) != prefix[i])
      return false;
  return true;
}

// Documents that only ever load inside frames of our own page (book sections, generated previews).
bool is_frame_document(std::string_view uri) {
  return starts_with_ignoring_case(uri, "about:") || starts_with_ignoring_case(uri, "blob:") ||
         starts_with_ignoring_case(uri, "data:");
}

void hand_link_to_desktop(WebKitNavigationAction *action) {
  const char *uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED &&
      webkit_navigation_action_is_user_gesture(action) && is_openable_by_desktop(uri))
    (void)open_with_desktop(uri);
}

gboolean on_decide_policy(WebKitWebView *, WebKitPolicyDecision *decision, WebKitPolicyDecisionType type,
                          gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE)
    return FALSE; // the default handling
  auto *navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  WebKitNavigationAction *action = webkit_navigation_policy_decision_get_navigation_action(navigation);
  const char *raw_uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const std::string_view uri = raw_uri ? raw_uri : "";

  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
      (uri.starts_with(own_origin()) || is_frame_document(uri))) {
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  hand_link_to_desktop(action);
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

void on_load_changed(WebKitWebView *, WebKitLoadEvent event, gpointer data) {
  // Load events are reported for the main frame only. The new scripts reach the web process before
  // the page's first byte, which our own scheme handler serves after this point.
  if (event == WEBKIT_LOAD_STARTED)
    static_cast<WebWindow *>(data)->renew_page_scripts();
}

} // namespace

bool is_openable_by_desktop(const char *uri) {
  if (!uri)
    return false;
  constexpr std::array schemes{"http:", "https:", "mailto:", "tel:"};
  for (const char *scheme : schemes)
    if (starts_with_ignoring_case(uri, scheme))
      return true;
  return false;
}

void install_navigation_policy(WebWindow &window) {
  g_signal_connect(window.view(), "decide-policy", G_CALLBACK(on_decide_policy), &window);
  g_signal_connect(window.view(), "load-changed", G_CALLBACK(on_load_changed), &window);
  // window.open() and target=_blank without a handler: no second window, ever.
  g_signal_connect(window.view(), "create",
                   G_CALLBACK(+[](WebKitWebView *, WebKitNavigationAction *action, gpointer) -> GtkWidget * {
                     hand_link_to_desktop(action);
                     return nullptr;
                   }),
                   nullptr);
}

} // namespace tavro
