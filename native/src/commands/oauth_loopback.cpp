#include "oauth_loopback.hpp"

#include "lib/core/loopback_listener.hpp"

#include <map>
#include <memory>
#include <mutex>

namespace tavro {
namespace {

// The providers the page links; any other name is kept under one shared slot, so a page cannot open
// more than a handful of listeners by naming new providers.
std::string slot_of(const std::string &provider) {
  return provider == "gdrive" || provider == "onedrive" ? provider : std::string();
}

class PendingSignIns {
public:
  // Closes the listener now waiting in the slot, if any, and remembers the new one's stop.
  void replace(const std::string &slot, std::shared_ptr<ListenerStop> stop) {
    std::shared_ptr<ListenerStop> previous;
    {
      std::lock_guard lock(mutex_);
      previous = std::exchange(stops_[slot], std::move(stop));
    }
    if (previous)
      previous->raise();
  }

private:
  std::mutex mutex_;
  std::map<std::string, std::shared_ptr<ListenerStop>> stops_;
};

PendingSignIns &pending_sign_ins() {
  static PendingSignIns pending;
  return pending;
}

} // namespace

Result<std::uint16_t> oauth_loopback_start(const CommandHost &host, const std::string &provider) {
  // The listener thread outlives this call, so it keeps its own copy of the means to reach the page.
  auto emit = host.emit_event;
  LoopbackListenerOptions options;
  options.stop = std::make_shared<ListenerStop>();
  auto stop = options.stop;
  auto port = start_loopback_listener(
      [emit](const oauth::OAuthResult &result) {
        if (emit)
          emit("oauth-code", oauth::oauth_result_payload(result));
      },
      std::move(options));
  if (port)
    pending_sign_ins().replace(slot_of(provider), std::move(stop));
  return port;
}

} // namespace tavro
