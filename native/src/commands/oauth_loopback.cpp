#include "oauth_loopback.hpp"

#include "lib/core/loopback_listener.hpp"

namespace tavro {

Result<std::uint16_t> oauth_loopback_start(const CommandHost &host) {
  // The listener thread outlives this call, so it keeps its own copy of the means to reach the page.
  auto emit = host.emit_event;
  return start_loopback_listener([emit](const oauth::OAuthResult &result) {
    if (emit)
      emit("oauth-code", oauth::oauth_result_payload(result));
  });
}

} // namespace tavro
