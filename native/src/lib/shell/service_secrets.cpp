// The secret service: named secrets in the desktop keyring (get answers the text or null).
#include "application.hpp"
#include "lib/core/secret_store.hpp"
#include "services.hpp"

namespace tavro {
namespace {

Result<CommandValue> run_secret_operation(const std::string &operation, const Json &args) {
  const auto name = args.find("name");
  if (name == args.end() || !name->is_string() || name->get<std::string>().empty())
    return fail("a secret's name is required");
  if (operation == "get") {
    auto value = secret_get(name->get<std::string>());
    if (!value.ok())
      return fail(value.error());
    return CommandValue(value.value() ? Json(*value.value()) : Json());
  }
  if (operation == "set") {
    const auto value = args.find("value");
    if (value == args.end() || !value->is_string())
      return fail("a secret's value must be text");
    if (auto stored = secret_set(name->get<std::string>(), value->get<std::string>()); !stored.ok())
      return fail(stored.error());
    return CommandValue(Json());
  }
  if (operation == "delete") {
    if (auto removed = secret_delete(name->get<std::string>()); !removed.ok())
      return fail(removed.error());
    return CommandValue(Json());
  }
  return fail("unsupported secret operation " + operation);
}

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
