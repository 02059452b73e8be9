// The window "main" and its web view: the page served from the asset table on the application's own
// scheme, the page scripts installed before the page's own, the call channel, navigation rules.
#pragma once

#include "lib/core/json.hpp"

#include <optional>
#include <string>

typedef struct _GtkWidget GtkWidget;
typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitUserContentManager WebKitUserContentManager;

namespace tavro {

class Application;

class WebWindow {
public:
  explicit WebWindow(Application &app);
  ~WebWindow();
  WebWindow(const WebWindow &) = delete;
  WebWindow &operator=(const WebWindow &) = delete;

  void open();
  void deliver_event(const std::string &event, const Json &payload,
                     const std::optional<std::string> &target = std::nullopt);

  // The secret of the current page load; calls and byte transfers without it are refused.
  const std::string &channel_secret() const { return secret_; }
  // True while the main frame shows the application's own page.
  bool showing_own_page() const;
  Application &app() { return app_; }
  WebKitWebView *view() const { return view_; }
  GtkWidget *toplevel() const { return window_; }

  // Replaces the page scripts with fresh ones carrying a new secret; called before every page load.
  void renew_page_scripts();

private:
  Application &app_;
  WebKitWebContext *context_ = nullptr;         // owned
  WebKitUserContentManager *content_ = nullptr; // owned
  GtkWidget *window_ = nullptr;                 // owned by GTK as a toplevel
  WebKitWebView *view_ = nullptr;               // owned by the window
  std::string secret_;
};

// The address of the application's own pages: "<scheme>://<host>/".
std::string own_origin();

} // namespace tavro
