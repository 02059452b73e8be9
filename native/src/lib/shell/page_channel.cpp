#include "page_channel.hpp"

#include "application.hpp"
#include "gobject_ptr.hpp"
#include "gui_thread.hpp"
#include "lib/core/grants.hpp"
#include "web_window.hpp"

#include <atomic>
#include <memory>
#include <webkit2/webkit2.h>

namespace tavro {
namespace {

constexpr const char *refused_text = "The call was refused: it did not come from the application's page";

// Holds one pending page call. The reply and its script context may be touched on the GUI thread only,
// so settling and releasing always happen there, whichever thread drops the last reference.
class PendingReply {
public:
  PendingReply(WebKitScriptMessageReply *reply, JSCContext *context)
      : reply_(webkit_script_message_reply_ref(reply)), context_(JSC_CONTEXT(g_object_ref(context))) {}

  ~PendingReply() {
    WebKitScriptMessageReply *reply = reply_;
    JSCContext *context = context_;
    const bool settled = settled_.load();
    post_to_gui([reply, context, settled] {
      if (!settled)
        send(reply, context, Json{{"ok", false}, {"error", "The call was dropped by the host"}});
      webkit_script_message_reply_unref(reply);
      g_object_unref(context);
    });
  }

  // Call on the GUI thread.
  void settle(const Json &envelope) {
    if (settled_.exchange(true))
      return;
    send(reply_, context_, envelope);
  }

private:
  static void send(WebKitScriptMessageReply *reply, JSCContext *context, const Json &envelope) {
    const std::string text = envelope.dump(-1, ' ', false, Json::error_handler_t::replace);
    auto value = adopt(jsc_value_new_from_json(context, text.c_str()));
    webkit_script_message_reply_return_value(reply, value.get());
  }

  WebKitScriptMessageReply *reply_;
  JSCContext *context_;
  std::atomic<bool> settled_{false};
};

Json rejection(const std::string &text) {
  return Json{{"ok", false}, {"error", text}};
}

// A reply that may be called from any thread; byte results become a parked blob when the page asked
// for binary transfer, else the JSON array of numbers.
CommandReply make_reply(std::shared_ptr<PendingReply> pending, Application &app, bool binary) {
  return [pending = std::move(pending), &app, binary](Result<CommandValue> result) mutable {
    Json envelope;
    if (!result.ok()) {
      envelope = rejection(result.error());
    } else if (auto *bytes = std::get_if<Bytes>(&result.value())) {
      if (binary)
        envelope = Json{{"ok", true},
                        {"value", Json{{"size", bytes->size()},
                                       {blob_reference_key, app.blobs().put(std::move(*bytes))}}}};
      else
        envelope = Json{{"ok", true}, {"value", Json(*bytes)}};
    } else {
      envelope = Json{{"ok", true}, {"value", std::move(std::get<Json>(result.value()))}};
    }
    post_to_gui([pending, envelope = std::move(envelope)] { pending->settle(envelope); });
  };
}

gboolean on_message(WebKitUserContentManager *, JSCValue *value, WebKitScriptMessageReply *reply,
                    gpointer data) {
  auto &window = *static_cast<WebWindow *>(data);
  Application &app = window.app();
  auto pending = std::make_shared<PendingReply>(reply, jsc_value_get_context(value));

  GCharPtr text(jsc_value_to_json(value, 0));
  Json message = text ? Json::parse(text.get(), nullptr, false) : Json();
  if (!message.is_object()) {
    pending->settle(rejection("The call was malformed"));
    return TRUE;
  }
  const Json *secret = message.contains("secret") ? &message["secret"] : nullptr;
  if (!secret || !secret->is_string() || secret->get<std::string>() != window.channel_secret() ||
      window.channel_secret().empty() || !window.showing_own_page()) {
    pending->settle(rejection(refused_text));
    return TRUE;
  }

  const std::string kind = message.value("kind", "");
  Json args = message.contains("args") && message["args"].is_object() ? message["args"] : Json::object();
  const bool binary = message.value("binary", false);

  if (kind == "command") {
    const std::string name = message.value("name", "");
    CommandReply respond = make_reply(pending, app, binary);
    if (!app.command_handler() || !app.command_handler()(app.command_host(), name, args, respond))
      pending->settle(rejection("Command " + name + " not found"));
    return TRUE;
  }
  if (kind == "service") {
    const std::string service_name = message.value("service", "");
    const std::string operation = message.value("operation", "");
    if (const Result<void> granted = check_grant(service_name, operation, args); !granted.ok()) {
      pending->settle(rejection(granted.error()));
      return TRUE;
    }
    BridgeService *service = app.find_service(service_name);
    if (!service) {
      pending->settle(rejection(denied_text(service_name, operation)));
      return TRUE;
    }
    service->call(app, ServiceCall{operation, std::move(args), make_reply(pending, app, binary)});
    return TRUE;
  }
  pending->settle(rejection("The call was malformed"));
  return TRUE;
}

} // namespace

void connect_page_channel(WebKitUserContentManager *content, WebWindow &window) {
  webkit_user_content_manager_register_script_message_handler_with_reply(content, channel_handler_name,
                                                                         nullptr);
  const std::string signal = std::string("script-message-with-reply-received::") + channel_handler_name;
  g_signal_connect(content, signal.c_str(), G_CALLBACK(on_message), &window);
}

} // namespace tavro
