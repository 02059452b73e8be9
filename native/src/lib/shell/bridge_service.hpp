// A bridge service: a named set of operations the page may call through the shell's channel, each
// call checked against the capability grants before it reaches the service.
#pragma once

#include "lib/core/command_host.hpp"

#include <string>
#include <string_view>

namespace tavro {

class Application;

struct ServiceCall {
  std::string operation;
  Json args;
  CommandReply reply; // exactly once, from any thread
};

class BridgeService {
public:
  virtual ~BridgeService() = default;
  virtual std::string_view name() const = 0;
  // Called on the GUI thread. Blocking work goes to app.workers().
  virtual void call(Application &app, ServiceCall call) = 0;
};

} // namespace tavro
