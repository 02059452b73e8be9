// The event group: listeners registered from the page (the handler stays in the page, the host keeps
// the registration), and events the page emits to every listener or to one window or web view. The
// host's own events (drag and drop, the OAuth code) travel the same way, so they reach these
// listeners too.
#include "application.hpp"
#include "core_services.hpp"
#include "lib/core/event_names.hpp"
#include "lib/core/service_requests.hpp"

#include <map>

namespace tavro {
namespace {

// The target stays empty when the page names none.
struct Listener {
  std::string event;
  std::optional<std::string> target;
};

// Keeps the registrations and their ids; emitting does not consult them but hands the event to the
// application, which delivers it through the window.
class EventService : public BridgeService {
public:
  std::string_view name() const override { return "event"; }

  void call(Application &app, ServiceCall call) override {
    if (!forgets_on_load_) {
      // Hooked once, on the first call, because page-load hooks are added to a list: one per call
      // would pile up.
      app.on_page_load([this] { listeners_.clear(); });
      forgets_on_load_ = true;
    }
    call.reply(answer(app, call.operation, call.args));
  }

private:
  Result<CommandValue> answer(Application &app, const std::string &operation, const Json &args) {
    const ServiceOptions options("event." + operation, args);
    // Needed by each operation, so a missing event is reported even before an unknown operation
    // is.
    auto event = options.required_text("event");
    if (!event.ok())
      return fail(event.error());
    const bool emits = operation == "emit" || operation == "emit_to";
    // Emitting goes through its own check for names the page may emit; listening and the rest use
    // the general name check.
    if (auto named = emits ? check_page_may_emit(event.value()) : check_event_name(event.value());
        !named.ok())
      return fail(named.error());
    if (operation == "listen")
      return listen(options, args, event.value());
    if (operation == "unlisten") {
      auto id = options.required_count("id", UINT32_MAX);
      if (!id.ok())
        return fail(id.error());
      const auto found = listeners_.find(static_cast<std::uint32_t>(id.value()));
      // The id and the event must both match: id 3 registered for one event cannot be removed
      // under another name.
      if (found == listeners_.end() || found->second.event != event.value())
        return fail("There is no listener " + std::to_string(id.value()) + " for the event " + event.value());
      listeners_.erase(found);
      return CommandValue(Json());
    }
    // An absent payload is sent as null.
    const Json payload = args.is_object() && args.contains("payload") ? args["payload"] : Json();
    if (operation == "emit") {
      app.emit_event(event.value(), payload);
      return CommandValue(Json());
    }
    if (operation == "emit_to") {
      auto target = options.required_text("target");
      if (!target.ok())
        return fail(target.error());
      // There is one window, so its own label is the one valid target; another label fails here
      // instead of being sent to nobody.
      if (target.value() != app.context().window.label)
        return fail("No window or web view is labelled \"" + target.value() + "\"");
      app.emit_event(event.value(), payload, target.value());
      return CommandValue(Json());
    }
    return fail("The event group has no operation " + operation);
  }

  Result<CommandValue> listen(const ServiceOptions &options, const Json &args, const std::string &event) {
    Listener listener{event, std::nullopt};
    if (options.has("options")) {
      const Json &given = args["options"];
      if (!given.is_object())
        return options.invalid("options", "an object");
      const ServiceOptions inner("event.listen options", given);
      if (inner.has("target")) {
        auto target = inner.required_text("target");
        if (!target.ok())
          return fail(target.error());
        listener.target = target.value();
      }
    }
    listeners_.emplace(next_id_, std::move(listener));
    // The id goes up by one per listener and is not reset on a page load, so until the counter
    // wraps a stale id from the old page does not hit a new page's listener.
    return CommandValue(Json(next_id_++));
  }

  bool forgets_on_load_ = false;
  std::map<std::uint32_t, Listener> listeners_; // GUI thread only
  std::uint32_t next_id_ = 1;
};

} // namespace

std::unique_ptr<BridgeService> make_event_service() {
  return std::make_unique<EventService>();
}

} // namespace tavro
