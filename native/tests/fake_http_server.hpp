// A small HTTP/1.1 server on 127.0.0.1 for tests of the HTTP client and the token relay: it records
// every request and answers each with what the test's handler returns, then closes the connection.
#pragma once

#include "lib/core/unique_fd.hpp"

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <strings.h>
#include <sys/socket.h>
#include <thread>
#include <utility>
#include <vector>

namespace tavro::testing {

struct FakeRequest {
  std::string method;
  std::string target;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;

  // Header names match without regard to case, and the first match wins. Comparing the sizes first
  // keeps a name from matching a longer one that starts with it. An absent header and an empty one
  // both give an empty string.
  std::string header(std::string_view name) const {
    for (const auto &[key, value] : headers)
      if (key.size() == name.size() && strncasecmp(key.c_str(), name.data(), name.size()) == 0)
        return value;
    return {};
  }
};

struct FakeResponse {
  int status = 200;
  std::string reason = "OK";
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  std::chrono::milliseconds delay{0}; // before the answer is sent
};

// One thread accepts and answers connections one after another, so a delayed response also holds
// up the clients behind it. The handler runs on that thread, not on the test's, and whatever it
// shares with the test needs its own protection.
class FakeHttpServer {
public:
  using Handler = std::function<FakeResponse(const FakeRequest &)>;

  explicit FakeHttpServer(Handler handler) : handler_(std::move(handler)) {
    socket_ = UniqueFd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port is left at 0, so the system picks a free one; getsockname then reads it back into
    // address. Listening starts before the thread does, so a client may connect as soon as the
    // constructor returns.
    socklen_t length = sizeof address;
    if (!socket_ || ::bind(socket_.get(), reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
        ::listen(socket_.get(), 16) != 0 ||
        ::getsockname(socket_.get(), reinterpret_cast<sockaddr *>(&address), &length) != 0)
      throw std::runtime_error("the fake HTTP server cannot listen");
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
  }

  ~FakeHttpServer() {
    // The thread notices the flag after at most one poll of 20 ms, or once the connection it is
    // serving is done. It uses the members, so it has to be joined before they go.
    stopping_ = true;
    thread_.join();
  }

  FakeHttpServer(const FakeHttpServer &) = delete;
  FakeHttpServer &operator=(const FakeHttpServer &) = delete;

  std::uint16_t port() const { return port_; }
  std::string url(std::string_view path = "/") const {
    return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
  }

  // Returns a copy made under the lock, so a test can look through it while the server keeps
  // recording.
  std::vector<FakeRequest> requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }

private:
  void serve() {
    while (!stopping_) {
      pollfd readable{.fd = socket_.get(), .events = POLLIN, .revents = 0};
      // A timeout leads back to the stop flag; blocking in accept instead would leave the
      // destructor waiting for a client that never comes.
      if (::poll(&readable, 1, 20) <= 0)
        continue;
      UniqueFd connection(::accept4(socket_.get(), nullptr, nullptr, SOCK_CLOEXEC));
      if (connection)
        handle(connection);
    }
  }

  // Reads until the head is complete and then as many body bytes as Content-Length announces.
  static bool read_request(int socket, FakeRequest &request) {
    std::string data;
    char chunk[4096];
    std::size_t head_end = std::string::npos;
    std::size_t body_length = 0;
    while (true) {
      // The 4 is the blank line's "\\r\\n\\r\\n". With the head ending at 50 and a Content-Length
      // of 10, reading goes on until 64 bytes are there.
      if (head_end != std::string::npos && data.size() >= head_end + 4 + body_length)
        break;
      const ssize_t count = ::recv(socket, chunk, sizeof chunk, 0);
      // The client closed or failed before the request was complete; it is then neither recorded
      // nor answered.
      if (count <= 0)
        return false;
      data.append(chunk, static_cast<std::size_t>(count));
      // The head is parsed once, when its end first appears. The search covers all data so far, so
      // an end split across two reads is found too.
      if (head_end == std::string::npos && (head_end = data.find("\r\n\r\n")) != std::string::npos) {
        parse_head(data.substr(0, head_end), request);
        const std::string length = request.header("Content-Length");
        body_length = length.empty() ? 0 : std::stoul(length);
      }
    }
    request.body = data.substr(head_end + 4, body_length);
    return true;
  }

  static void parse_head(const std::string &head, FakeRequest &request) {
    std::size_t line_end = head.find("\r\n");
    const std::string line = head.substr(0, line_end);
    // In "GET /a HTTP/1.1" the spaces are at 3 and 6, so the target is the 2 characters from
    // position 4.
    const std::size_t first_space = line.find(' '), second_space = line.find(' ', first_space + 1);
    request.method = line.substr(0, first_space);
    request.target = line.substr(first_space + 1, second_space - first_space - 1);
    while (line_end != std::string::npos) {
      const std::size_t start = line_end + 2;
      line_end = head.find("\r\n", start);
      const std::string header =
          head.substr(start, line_end == std::string::npos ? std::string::npos : line_end - start);
      // Only the first colon separates, so a Host value keeps the colon before its port.
      const std::size_t colon = header.find(':');
      if (colon == std::string::npos)
        continue;
      std::string value = header.substr(colon + 1);
      value.erase(0, value.find_first_not_of(' '));
      request.headers.emplace_back(header.substr(0, colon), value);
    }
  }

  void handle(const UniqueFd &connection) {
    FakeRequest request;
    if (!read_request(connection.get(), request))
      return;
    {
      std::lock_guard lock(mutex_);
      requests_.push_back(request);
    }
    const FakeResponse response = handler_(request);
    std::this_thread::sleep_for(response.delay);
    std::string reply = "HTTP/1.1 " + std::to_string(response.status) + " " + response.reason + "\r\n";
    for (const auto &[name, value] : response.headers)
      reply += name + ": " + value + "\r\n";
    // The length and the close header are added here, so a handler that sets them as well would
    // send them twice.
    reply += "Content-Length: " + std::to_string(response.body.size()) + "\r\nConnection: close\r\n\r\n";
    reply += response.body;
    for (std::size_t sent = 0; sent < reply.size();) {
      // send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a client that hung
      // up into an error return instead of a signal that would end the test program.
      const ssize_t count = ::send(connection.get(), reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
      if (count <= 0)
        return;
      sent += static_cast<std::size_t>(count);
    }
    ::shutdown(connection.get(), SHUT_WR);
  }

  Handler handler_;
  UniqueFd socket_;
  std::uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  mutable std::mutex mutex_;
  std::vector<FakeRequest> requests_;
  std::thread thread_;
};

} // namespace tavro::testing
