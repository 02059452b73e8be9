#include "page_channel.hpp"

#include "application.hpp"
#include "gobject_ptr.hpp"
#include "gui_thread.hpp"
#include "lib/core/exception_text.hpp"
#include "lib/core/grants.hpp"
#include "lib/core/shared_bytes.hpp"
#include "web_window.hpp"

#include <atomic>
#include <exception>
#include <memory>
#include <new>
#include <webkit2/webkit2.h>

namespace tavro {
namespace {

constexpr const char *refused_text = "The call was refused: it did not come from the application's page";

std::string to_text(const Json &json) {
  return json.dump(-1, ' ', false, Json::error_handler_t::replace);
}

Json rejection(const std::string &text) {
  return Json{{"ok", false}, {"error", text}};
}

// The envelope of a successful call, built around the value's JSON text, so that a value that is
// already text is not parsed and dumped again.
std::string success_text(const std::string &value_text) {
  return "{\"ok\":true,\"value\":" + value_text + "}";
}

// One page call until it is answered. The answer may be settled on any thread; it is sent, and the
// reply released, on the GUI thread only. A call dropped unanswered is rejected when its last holder
// lets go.
class PendingCall {
public:
  explicit PendingCall(WebKitScriptMessageReply *reply) : reply_(webkit_script_message_reply_ref(reply)) {}
  PendingCall(const PendingCall &) = delete;
  PendingCall &operator=(const PendingCall &) = delete;

  ~PendingCall() { settle(to_text(rejection("The call was dropped by the host"))); }

  // The first answer wins; the reply's reference goes with it to the GUI thread.
  void settle(std::string envelope_text) {
    if (settled_.exchange(true))
      return;
    post_to_gui([reply = reply_, text = std::move(envelope_text)] {
      webkit_script_message_reply_return_error_message(reply, text.c_str());
      webkit_script_message_reply_unref(reply);
    });
  }

private:
  WebKitScriptMessageReply *const reply_;
  std::atomic<bool> settled_{false};
};

// A reply that may be called from any thread; byte results become a parked blob when the page asked
// for binary transfer, else the JSON array of numbers.
CommandReply make_reply(std::shared_ptr<PendingCall> pending, Application &app, bool binary) {
  return [pending = std::move(pending), &app, binary](Result<CommandValue> result) {
    if (!result.ok()) {
      pending->settle(to_text(rejection(result.error())));
    } else if (auto *bytes = std::get_if<Bytes>(&result.value())) {
      if (binary) {
        const std::size_t size = bytes->size();
        pending->settle(success_text(
            to_text(Json{{"size", size}, {blob_reference_key, app.blobs().put(std::move(*bytes))}})));
      } else {
        pending->settle(success_text(to_text(Json(*bytes))));
      }
    } else if (auto *text = std::get_if<JsonText>(&result.value())) {
      pending->settle(success_text(text->text));
    } else {
      pending->settle(success_text(to_text(std::get<Json>(result.value()))));
    }
  };
}

// A text member of the call's envelope; anything else reads as empty, so that a malformed call is
// refused rather than thrown over.
std::string text_of(const Json &message, const char *key) {
  const auto found = message.find(key);
  return found != message.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// Answers a call refused inside the handler.
void refuse(WebKitScriptMessageReply *reply, const std::string &text) {
  webkit_script_message_reply_return_error_message(reply, to_text(rejection(text)).c_str());
}

gboolean route_message(WebKitUserContentManager *, JSCValue *value, WebKitScriptMessageReply *reply,
                       gpointer data) {
  auto &window = *static_cast<WebWindow *>(data);
  Application &app = window.app();

  GCharPtr text(jsc_value_to_json(value, 0));
  Json message = text ? Json::parse(text.get(), nullptr, false) : Json();
  if (!message.is_object()) {
    refuse(reply, "The call was malformed");
    return TRUE;
  }
  const Json *secret = message.contains("secret") ? &message["secret"] : nullptr;
  if (!secret || !secret->is_string() ||
      !secrets_match(secret->get<std::string>(), window.channel_secret()) || !window.showing_own_page()) {
    refuse(reply, refused_text);
    return TRUE;
  }

  const std::string kind = text_of(message, "kind");
  Json args = message.contains("args") && message["args"].is_object() ? message["args"] : Json::object();
  const bool binary =
      message.contains("binary") && message["binary"].is_boolean() && message["binary"].get<bool>();

  if (kind == "command") {
    const std::string name = text_of(message, "name");
    auto pending = std::make_shared<PendingCall>(reply);
    try {
      if (!app.command_handler() ||
          !app.command_handler()(app.command_host(), name, args, make_reply(pending, app, binary)))
        pending->settle(to_text(rejection("Command " + name + " not found")));
    } catch (...) {
      pending->settle(to_text(rejection(exception_text(std::current_exception()))));
    }
    return TRUE;
  }
  if (kind == "service") {
    const std::string service_name = text_of(message, "service");
    const std::string operation = text_of(message, "operation");
    if (const Result<void> granted = check_grant(service_name, operation, args); !granted.ok()) {
      refuse(reply, granted.error());
      return TRUE;
    }
    BridgeService *service = app.find_service(service_name);
    if (!service) {
      refuse(reply, denied_text(service_name, operation));
      return TRUE;
    }
    auto pending = std::make_shared<PendingCall>(reply);
    try {
      service->call(app, ServiceCall{operation, std::move(args), make_reply(pending, app, binary)});
    } catch (...) {
      // The first answer wins: a service that answered before it threw keeps its answer.
      pending->settle(to_text(rejection(exception_text(std::current_exception()))));
    }
    return TRUE;
  }
  refuse(reply, "The call was malformed");
  return TRUE;
}

// The toolkit's callback: nothing may be thrown across it, so whatever escapes the routing answers the
// call as an error.
gboolean on_message(WebKitUserContentManager *content, JSCValue *value, WebKitScriptMessageReply *reply,
                    gpointer data) {
  try {
    return route_message(content, value, reply, data);
  } catch (...) {
    refuse(reply, exception_text(std::current_exception()));
    return TRUE;
  }
}

} // namespace

void connect_page_channel(WebKitUserContentManager *content, WebWindow &window) {
  webkit_user_content_manager_register_script_message_handler_with_reply(content, channel_handler_name,
                                                                         nullptr);
  const std::string signal = std::string("script-message-with-reply-received::") + channel_handler_name;
  g_signal_connect(content, signal.c_str(), G_CALLBACK(on_message), &window);
}

} // namespace tavro
