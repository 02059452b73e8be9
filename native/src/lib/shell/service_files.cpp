// The file service: the page reads files the user chose or dropped, by absolute path, and what lies
// in the program's own folders; any other path is refused as an operation outside the grants.
#include "application.hpp"
#include "lib/core/service_requests.hpp"
#include "services.hpp"

namespace tavro {
namespace {

class FileBridge : public BridgeService {
public:
  std::string_view name() const override { return "fs"; }

  void call(Application &app, ServiceCall call) override {
    app.workers().submit(
        [&scope = app.file_scope(), &reads = app.file_reads(), call = std::move(call)]() mutable {
          call.reply(run_file_operation(scope, reads, call.operation, call.args));
        });
  }
};

} // namespace

std::unique_ptr<BridgeService> make_file_service() {
  return std::make_unique<FileBridge>();
}

} // namespace tavro
