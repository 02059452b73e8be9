// The application group: the application's identity from its context, what this shell offers, and
// application listeners (the page keeps the handler; the host keeps the registration).
#include "application.hpp"
#include "core_services.hpp"
#include "lib/core/service_requests.hpp"

#include <gtk/gtk.h>
#include <map>
#include <webkit2/webkit2.h>

namespace tavro {
namespace {

std::string shell_version_text() {
  return "WebKitGTK " + std::to_string(webkit_get_major_version()) + "." +
         std::to_string(webkit_get_minor_version()) + "." + std::to_string(webkit_get_micro_version()) +
         " on GTK " + std::to_string(gtk_get_major_version()) + "." +
         std::to_string(gtk_get_minor_version()) + "." + std::to_string(gtk_get_micro_version());
}

class AppService : public BridgeService {
public:
  std::string_view name() const override { return "app"; }

  void call(Application &app, ServiceCall call) override {
    if (!forgets_on_load_) {
      app.on_page_load([this] { listeners_.clear(); });
      forgets_on_load_ = true;
    }
    call.reply(answer(app.context(), call.operation, call.args));
  }

private:
  Result<CommandValue> answer(const AppContext &context, const std::string &operation, const Json &args) {
    const ServiceOptions options("app." + operation, args);
    if (operation == "name")
      return CommandValue(Json(context.product_name));
    if (operation == "version")
      return CommandValue(Json(context.version));
    if (operation == "identifier")
      return CommandValue(Json(context.identifier));
    // The program runs as it was built, not from an installer's package: it has no bundle type.
    if (operation == "bundle_type")
      return CommandValue(Json());
    if (operation == "shell_version")
      return CommandValue(Json(shell_version_text()));
    // One window, "main", for the whole run.
    if (operation == "supports_multiple_windows")
      return CommandValue(Json(false));
    if (operation == "register_listener") {
      auto event = options.required_text("event");
      if (!event.ok())
        return fail(event.error());
      listeners_.emplace(next_id_, event.value());
      return CommandValue(Json(next_id_++));
    }
    if (operation == "remove_listener") {
      auto event = options.required_text("event");
      if (!event.ok())
        return fail(event.error());
      auto id = options.required_count("id", UINT32_MAX);
      if (!id.ok())
        return fail(id.error());
      const auto found = listeners_.find(static_cast<std::uint32_t>(id.value()));
      if (found == listeners_.end() || found->second != event.value())
        return fail("There is no application listener " + std::to_string(id.value()) + " for " +
                    event.value());
      listeners_.erase(found);
      return CommandValue(Json());
    }
    return fail("The application group has no operation " + operation);
  }

  bool forgets_on_load_ = false;
  std::map<std::uint32_t, std::string> listeners_; // GUI thread only
  std::uint32_t next_id_ = 1;
};

} // namespace

std::unique_ptr<BridgeService> make_app_service() {
  return std::make_unique<AppService>();
}

} // namespace tavro
