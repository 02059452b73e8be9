// A raw server on 127.0.0.1 for tests that stop a body while it arrives: it sends the head and the
// first bytes of a long body, then nothing more, and tells whether the client gave the connection up.
#pragma once

#include "lib/core/unique_fd.hpp"

#include <arpa/inet.h>
#include <chrono>
#include <cstdint>
#include <future>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <thread>

namespace tavro::testing {

// One generous bound for every wait of the server and of its test.
inline constexpr auto half_body_patience = std::chrono::seconds(30);

// A raw server that sends the head and the first bytes of a long body, then nothing more until the
// test is done: the client is left reading the body.
class HalfBodyServer {
public:
  HalfBodyServer() {
    socket_ = UniqueFd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (!socket_ || ::bind(socket_.get(), reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
        ::listen(socket_.get(), 4) != 0 ||
        ::getsockname(socket_.get(), reinterpret_cast<sockaddr *>(&address), &length) != 0)
      throw std::runtime_error("the half-body server cannot listen");
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] {
      UniqueFd connection(::accept4(socket_.get(), nullptr, nullptr, SOCK_CLOEXEC));
      if (!connection)
        return;
      char head[4096];
      (void)::recv(connection.get(), head, sizeof head, 0);
      const std::string start = "HTTP/1.1 200 OK\r\nContent-Length: 1000000\r\n\r\n" + std::string(1000, 'x');
      (void)::send(connection.get(), start.data(), start.size(), MSG_NOSIGNAL);
      sent_.set_value();
      // Held open until the client gives up on it (it then reads as closed) or the test ends; what
      // else the client sends meanwhile is read and dropped.
      const auto end = std::chrono::steady_clock::now() + half_body_patience;
      bool closed = false;
      while (!closed && std::chrono::steady_clock::now() < end) {
        pollfd readable{.fd = connection.get(), .events = POLLIN, .revents = 0};
        if (::poll(&readable, 1, 100) <= 0)
          continue;
        char rest[4096];
        closed = ::recv(connection.get(), rest, sizeof rest, 0) <= 0;
      }
      closed_.set_value(closed);
    });
  }
  ~HalfBodyServer() { thread_.join(); }

  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/book"; }
  bool wait_for_body_start() {
    return sent_future_.wait_for(half_body_patience) == std::future_status::ready;
  }
  bool client_closed() {
    return closed_future_.wait_for(half_body_patience) == std::future_status::ready && closed_future_.get();
  }

private:
  UniqueFd socket_;
  std::uint16_t port_ = 0;
  std::promise<void> sent_;
  std::future<void> sent_future_ = sent_.get_future();
  std::promise<bool> closed_;
  std::future<bool> closed_future_ = closed_.get_future();
  std::thread thread_;
};

} // namespace tavro::testing
