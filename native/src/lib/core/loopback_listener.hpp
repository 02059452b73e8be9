// The one-shot HTTP listener on 127.0.0.1 that catches the browser's OAuth redirect. Each listener has
// its own port and its own thread, which ends when the redirect has been answered or, at the latest,
// when the listener's lifetime is over, so that an abandoned sign-in leaves nothing waiting behind.
#pragma once

#include "oauth_redirect.hpp"
#include "result.hpp"
#include "unique_fd.hpp"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

namespace tavro {

// How long the page waits for the browser sign-in before it gives up.
inline constexpr std::chrono::milliseconds AUTH_TIMEOUT_MS{300'000};

// Tells a listener to close before its lifetime is over; once raised, its thread ends at once and the
// port refuses connections. Safe to raise from any thread, any number of times.
class ListenerStop {
public:
  ListenerStop();
  void raise() noexcept;
  // Readable once raised (what the listener watches); -1 when the system gave no descriptor, and then
  // the listener is only ended by its lifetime.
  int descriptor() const { return event_.get(); }

private:
  UniqueFd event_;
};

struct LoopbackListenerOptions {
  // The page starts its wait only after it has the port, so the listener stays a little longer than
  // the page's wait: a redirect that arrives just in time is still answered.
  std::chrono::milliseconds lifetime = AUTH_TIMEOUT_MS + std::chrono::seconds(5);
  // How long one connection may take to deliver its request line; a silent connection (a browser's
  // speculative pre-connection, a port scan) is closed after that.
  std::chrono::milliseconds request_timeout = std::chrono::seconds(10);
  // Connections read side by side; when more arrive, the oldest is dropped.
  std::size_t max_connections = 16;
  // Called on the listener thread just before it ends, whatever the reason (for tests).
  std::function<void()> on_finished;
  // When given, raising it closes the listener.
  std::shared_ptr<ListenerStop> stop;
};

// Called on the listener thread once the result page has been written to the browser, before the
// connection closes.
using RedirectHandler = std::function<void(const oauth::OAuthResult &)>;

// Binds a free port of 127.0.0.1, starts the detached listener thread and answers the port. Fails with
// the system's text when the socket cannot be bound or its address read.
Result<std::uint16_t> start_loopback_listener(RedirectHandler on_redirect,
                                              LoopbackListenerOptions options = {});

} // namespace tavro
