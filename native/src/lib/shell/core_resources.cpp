// The resources group: the page closes a handle it holds (an image, a menu, a tray icon).
#include "application.hpp"
#include "core_services.hpp"
#include "lib/core/service_requests.hpp"

namespace tavro {
namespace {

class ResourcesService : public BridgeService {
public:
  std::string_view name() const override { return "resources"; }

  void call(Application &app, ServiceCall call) override {
    if (call.operation != "close")
      return call.reply(fail("The resources group has no operation " + call.operation));
    auto rid = ServiceOptions("resources.close", call.args).required_count("rid", UINT32_MAX);
    if (!rid.ok())
      return call.reply(fail(rid.error()));
    const auto id = static_cast<ResourceId>(rid.value());
    if (!app.resources().close(id))
      return call.reply(fail(ResourceTable::no_such_resource_text(id)));
    call.reply(CommandValue(Json()));
  }
};

} // namespace

std::unique_ptr<BridgeService> make_resources_service() {
  return std::make_unique<ResourcesService>();
}

} // namespace tavro
