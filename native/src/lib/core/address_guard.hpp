// Which addresses a request made on the page's behalf may reach. The page's remote requests and the
// token relay go out on the host's HTTP client with no browser origin rules, so without a guard a page
// script could read any service on this machine or the local network through them. Refused: URLs with
// user information (`https://good.example@127.0.0.1/` goes to 127.0.0.1), and every loopback,
// link-local, private or otherwise local address, as written in the URL and as the host name resolves
// when the connection is made (or, through a proxy, before the request goes to it). Tests point the remote
// services at fake servers on this machine; the addresses their environment names (never the page) stay
// reachable.
#pragma once

#include "result.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

typedef struct _GInetAddress GInetAddress;

namespace tavro {

// One address the environment lets through: a host as written in a test setting (an address literal
// or "localhost") and a port, or any port when none is given.
struct AllowedEndpoint {
  std::string host;
  std::optional<std::uint16_t> port;
};

class AddressGuard {
public:
  explicit AddressGuard(std::vector<AllowedEndpoint> allowed = {}) : allowed_(std::move(allowed)) {}

  // The addresses of TAVRO_TEST_SERVICE_URLS; with `loopback_http_setting`, also 127.0.0.1 on any
  // port when TAVRO_TEST_ALLOW_LOOPBACK_HTTP is "1" (the token relay's fake provider).
  static AddressGuard from_environment(bool loopback_http_setting = false);

  // Checks a URL before it is requested (also each redirect's): user information, and a host that is
  // a local address however it is spelt (every IPv4 form URL parsers read: "127.1", "0x7f.1",
  // "2130706433") or a local name ("localhost", "*.localhost"). Fails with a text for the page.
  Result<void> check_url(const std::string &url) const;

  // For a request that goes to a proxy, which connects to the host itself: the host as check_url
  // reads it and, for a name, every address this machine resolves it to.
  Result<void> check_resolved_name(const std::string &host, std::uint16_t port) const;

  // Checks the address a connection is about to be made to, after the name was resolved.
  Result<void> check_address(GInetAddress *address, std::uint16_t port) const;

private:
  Result<void> check_host(const std::string &host, std::uint16_t port) const;
  bool allows(const std::string &host_or_address, std::uint16_t port) const;
  bool allows_address(GInetAddress *address, std::uint16_t port) const;

  std::vector<AllowedEndpoint> allowed_;
};

// Whether an address is on this machine or a network that is not the internet: loopback, link-local,
// private (10/8, 172.16/12, 192.168/16, 100.64/10, fc00::/7, fec0::/10), unspecified, multicast,
// broadcast and the other special-purpose blocks, IPv4 mapped into IPv6 included.
bool is_local_address(GInetAddress *address);

} // namespace tavro
