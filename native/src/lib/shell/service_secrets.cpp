// The secret service: named secrets in the desktop keyring (get answers the text or null).
#include "application.hpp"
#include "lib/core/service_requests.hpp"
#include "services.hpp"

namespace tavro {
namespace {

class SecretBridge : public BridgeService {
public:
  std::string_view name() const override { return "secret"; }

  void call(Application &app, ServiceCall call) override {
    app.workers().submit(
        [call = std::move(call)]() mutable { call.reply(run_secret_operation(call.operation, call.args)); });
  }
};

} // namespace

std::unique_ptr<BridgeService> make_secret_service() {
  return std::make_unique<SecretBridge>();
}

} // namespace tavro
