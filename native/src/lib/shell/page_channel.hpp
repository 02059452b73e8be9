#pragma once

typedef struct _WebKitUserContentManager WebKitUserContentManager;

namespace tavro {

class WebWindow;

// The name of the script message handler through which the page calls the host.
inline constexpr const char *channel_handler_name = "tavro";

// Receives every page call: checks that it comes from the application's own page with the current
// per-load secret, then routes it to a bridge service (after the grant check) or to the command
// handler. Every call settles exactly once, on the GUI thread.
//
// The answer is always text: the JSON of {ok, value} or {ok, error}, sent as the reply's message
// (webkit_script_message_reply_return_error_message), which the page parses. No script value is made
// for a reply: WebKit reads reply values through its current shared script context, which it drops
// after about 10 s without messages, so a value built in the context of an earlier message would mix
// two VMs and corrupt the heap. Results are not pushed as evaluated scripts either: WebKit runs those
// as a user gesture, which would hand the page a user activation with every reply.
void connect_page_channel(WebKitUserContentManager *content, WebWindow &window);

} // namespace tavro
