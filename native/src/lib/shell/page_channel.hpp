#pragma once

typedef struct _WebKitUserContentManager WebKitUserContentManager;

namespace tavro {

class WebWindow;

// The name of the script message handler through which the page calls the host.
inline constexpr const char *channel_handler_name = "tavro";

// Receives every page call: checks that it comes from the application's own page with the current
// per-load secret, then routes it to a bridge service (after the grant check) or to the command
// handler. Every call is answered exactly once, on the GUI thread, with {ok, value} or {ok, error}.
void connect_page_channel(WebKitUserContentManager *content, WebWindow &window);

} // namespace tavro
