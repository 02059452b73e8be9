#include "loopback_listener.hpp"

#include "system_error_text.hpp"
#include "unique_fd.hpp"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace tavro {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t request_buffer_size = 8192;
constexpr int listen_backlog = 16;
// After the reply, how long the peer may take to close its side before we close ours.
constexpr std::chrono::milliseconds linger_after_reply{200};

struct Connection {
  UniqueFd socket;
  std::string received;
  Clock::time_point deadline;
};

int milliseconds_until(Clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return static_cast<int>(std::clamp<long long>(left, 0, 60'000));
}

// The request has come in as far as the listener looks at it: its head is complete, or the buffer is full.
bool request_complete(const std::string &received) {
  return received.size() >= request_buffer_size || received.find("\r\n\r\n") != std::string::npos ||
         received.find("\n\n") != std::string::npos;
}

// Writes the whole text to a non-blocking socket; gives up silently at the deadline or on an error.
void send_all(int socket, std::string_view text, Clock::time_point deadline) {
  while (!text.empty()) {
    const ssize_t count = ::send(socket, text.data(), text.size(), MSG_NOSIGNAL);
    if (count > 0) {
      text.remove_prefix(static_cast<std::size_t>(count));
      continue;
    }
    if (count < 0 && errno == EINTR)
      continue;
    if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd writable{.fd = socket, .events = POLLOUT, .revents = 0};
      if (Clock::now() < deadline && ::poll(&writable, 1, milliseconds_until(deadline)) > 0)
        continue;
    }
    return;
  }
}

// Ends our side and lets the peer read everything before the socket closes: closing with unread input
// would reset the connection, and the browser could lose the page.
void close_gracefully(UniqueFd &socket) {
  ::shutdown(socket.get(), SHUT_WR);
  const Clock::time_point deadline = Clock::now() + linger_after_reply;
  char scratch[1024];
  while (Clock::now() < deadline) {
    pollfd readable{.fd = socket.get(), .events = POLLIN, .revents = 0};
    if (::poll(&readable, 1, milliseconds_until(deadline)) <= 0)
      break;
    const ssize_t count = ::recv(socket.get(), scratch, sizeof scratch, 0);
    if (count == 0 || (count < 0 && errno != EINTR && errno != EAGAIN))
      break;
  }
  socket.reset();
}

class Listener {
public:
  Listener(UniqueFd socket, RedirectHandler on_redirect, LoopbackListenerOptions options)
      : socket_(std::move(socket)), on_redirect_(std::move(on_redirect)), options_(std::move(options)) {}

  // The thread body; every way out closes the listening socket (later connections are then refused).
  void run() noexcept {
    try {
      serve();
    } catch (...) {
      // Nothing may leave the thread; the page's own time-out reports the failed sign-in.
    }
    socket_.reset();
    connections_.clear();
    if (options_.on_finished) {
      try {
        options_.on_finished();
      } catch (...) {
      }
    }
  }

private:
  void serve() {
    const Clock::time_point end_of_life = Clock::now() + options_.lifetime;
    while (!served_) {
      const Clock::time_point now = Clock::now();
      if (now >= end_of_life)
        return;
      close_expired_connections(now);
      if (served_)
        return;

      Clock::time_point wake = end_of_life;
      std::vector<pollfd> watched{{.fd = socket_.get(), .events = POLLIN, .revents = 0},
                                  {.fd = stop_descriptor(), .events = POLLIN, .revents = 0}};
      for (const Connection &connection : connections_) {
        watched.push_back({.fd = connection.socket.get(), .events = POLLIN, .revents = 0});
        wake = std::min(wake, connection.deadline);
      }
      const int ready = ::poll(watched.data(), watched.size(), milliseconds_until(wake));
      if (ready < 0) {
        if (errno == EINTR)
          continue;
        return;
      }
      if (watched[1].revents != 0)
        return; // replaced by a newer sign-in
      // Connections first: accepting may drop the oldest one and shift the positions.
      for (std::size_t i = connections_.size(); i-- > 0 && !served_;)
        if (watched[i + 2].revents != 0)
          read_from(i);
      if (served_)
        return;
      if (watched[0].revents & (POLLERR | POLLNVAL))
        return;
      if ((watched[0].revents & POLLIN) && !accept_pending())
        return;
    }
  }

  // A negative descriptor is passed over by poll.
  int stop_descriptor() const { return options_.stop ? options_.stop->descriptor() : -1; }

  // Answers false when the listening socket itself has failed.
  bool accept_pending() {
    for (;;) {
      const int accepted = ::accept4(socket_.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
      if (accepted < 0) {
        if (errno == EINTR || errno == ECONNABORTED || errno == EPROTO)
          continue;
        return errno == EAGAIN || errno == EWOULDBLOCK;
      }
      if (connections_.size() >= std::max<std::size_t>(options_.max_connections, 1))
        connections_.erase(connections_.begin());
      connections_.push_back({UniqueFd(accepted), {}, Clock::now() + options_.request_timeout});
    }
  }

  void read_from(std::size_t index) {
    Connection &connection = connections_[index];
    char chunk[request_buffer_size];
    const std::size_t room = request_buffer_size - connection.received.size();
    const ssize_t count = ::recv(connection.socket.get(), chunk, room, 0);
    if (count < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
      return;
    if (count > 0) {
      connection.received.append(chunk, static_cast<std::size_t>(count));
      if (!request_complete(connection.received))
        return;
    }
    // Complete, ended by the peer, or failed: look at what has arrived and be done with the connection.
    answer(index);
  }

  // A connection that has not finished its request in time is answered on its request line when that
  // has arrived, and closed without a word otherwise.
  void close_expired_connections(Clock::time_point now) {
    for (std::size_t i = connections_.size(); i-- > 0 && !served_;) {
      if (connections_[i].deadline > now)
        continue;
      if (connections_[i].received.find('\n') != std::string::npos)
        answer(i);
      else
        connections_.erase(connections_.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }

  void answer(std::size_t index) {
    Connection connection = std::move(connections_[index]);
    connections_.erase(connections_.begin() + static_cast<std::ptrdiff_t>(index));
    const Clock::time_point write_deadline = Clock::now() + options_.request_timeout;

    const oauth::ClassifiedRequest request = oauth::classify_request(connection.received);
    switch (request.kind) {
    case oauth::RequestKind::redirect: {
      served_ = true;
      send_all(connection.socket.get(),
               oauth::http_reply("200 OK", "text/html; charset=utf-8", oauth::result_page(request.result)),
               write_deadline);
      if (on_redirect_) {
        try {
          on_redirect_(request.result);
        } catch (...) {
          // A failed emission is no concern of the browser's.
        }
      }
      close_gracefully(connection.socket);
      return;
    }
    case oauth::RequestKind::other_http_request:
      send_all(connection.socket.get(), oauth::http_reply("404 Not Found", "text/plain; charset=utf-8", ""),
               write_deadline);
      return;
    case oauth::RequestKind::not_http:
      if (!connection.received.empty())
        send_all(connection.socket.get(),
                 oauth::http_reply("400 Bad Request", "text/plain; charset=utf-8", ""), write_deadline);
      return;
    }
  }

  UniqueFd socket_;
  RedirectHandler on_redirect_;
  LoopbackListenerOptions options_;
  std::vector<Connection> connections_;
  bool served_ = false;
};

} // namespace

ListenerStop::ListenerStop() : event_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

void ListenerStop::raise() noexcept {
  if (!event_)
    return;
  const std::uint64_t one = 1;
  // A full counter (raised countless times) is as raised as it gets.
  [[maybe_unused]] const ssize_t written = ::write(event_.get(), &one, sizeof one);
}

Result<std::uint16_t> start_loopback_listener(RedirectHandler on_redirect, LoopbackListenerOptions options) {
  UniqueFd socket(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (!socket)
    return fail(last_system_error_text());

  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK); // only 127.0.0.1: never IPv6, never another interface
  address.sin_port = 0;                             // the system picks a free port
  if (::bind(socket.get(), reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0 ||
      ::listen(socket.get(), listen_backlog) != 0)
    return fail(last_system_error_text());

  socklen_t length = sizeof address;
  if (::getsockname(socket.get(), reinterpret_cast<sockaddr *>(&address), &length) != 0)
    return fail(last_system_error_text());
  const std::uint16_t port = ntohs(address.sin_port);

  try {
    auto listener = std::make_shared<Listener>(std::move(socket), std::move(on_redirect), std::move(options));
    std::thread([listener] { listener->run(); }).detach();
  } catch (const std::exception &error) {
    // The listener (and with it the socket) is gone again; no thread was left behind.
    return fail(std::string("The sign-in listener could not be started: ") + error.what());
  }
  return port;
}

} // namespace tavro
