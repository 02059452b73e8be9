#pragma once

#include <cstdint>
#include <string>

typedef struct _WebKitUserContentManager WebKitUserContentManager;

namespace tavro {

class Application;
class WebWindow;

// The name of the script message handler through which the page calls the host.
inline constexpr const char *channel_handler_name = "tavro";

// Receives every page call: checks that it comes from the application's own page with the current
// per-load secret, then routes it to a bridge service (after the grant check) or to the command
// handler. Every call settles exactly once.
//
// A call is answered in two steps. Inside the message handler the host acknowledges it: with
// {accepted: <call id>} when it was routed, or with the final {ok: false, error} when it was refused.
// The result of an accepted call follows later, on the GUI thread, as the JSON text of {ok, value} or
// {ok, error} handed to the page's `settle` through a script the view evaluates. No script value is
// made after the handler has returned: WebKit drops its shared script context after a quiet spell,
// and a value built in a context kept from an earlier message then mixes two VMs and corrupts the heap.
void connect_page_channel(WebKitUserContentManager *content, WebWindow &window);

// Delivers the envelope text of call `id` to the page of the load whose secret is `secret`; a page
// loaded since, or a page that is not ours, gets nothing. Call on the GUI thread.
void deliver_call_result(Application &app, const std::string &secret, std::uint64_t id,
                         const std::string &envelope_text);

} // namespace tavro
