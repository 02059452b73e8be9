#include "address_guard.hpp"

#include "test_service_urls.hpp"

#include <array>
#include <cstdlib>
#include <cstring>
#include <gio/gio.h>
#include <libsoup/soup.h>

namespace tavro {
namespace {

constexpr const char *user_information_text =
    "Addresses with a user name or password before the host are not requested";

std::string local_address_text(const std::string &host) {
  return "The address " + host +
         " is on this machine or a local network; requests from the page go only to the internet";
}

struct UriDeleter {
  void operator()(GUri *uri) const { g_uri_unref(uri); }
};
using UriOwner = std::unique_ptr<GUri, UriDeleter>;

struct AddressDeleter {
  void operator()(GInetAddress *address) const { g_object_unref(address); }
};
using AddressOwner = std::unique_ptr<GInetAddress, AddressDeleter>;

std::string lower(std::string text) {
  for (char &c : text)
    c = g_ascii_tolower(c);
  return text;
}

// The host as GLib gives it, without the brackets of an IPv6 literal.
std::string bare_host(std::string host) {
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
    host = host.substr(1, host.size() - 2);
  while (host.ends_with('.')) // "localhost." names the same host
    host.pop_back();
  return lower(std::move(host));
}

std::uint16_t port_of(GUri *uri) {
  const int port = g_uri_get_port(uri);
  if (port > 0)
    return static_cast<std::uint16_t>(port);
  return g_ascii_strcasecmp(g_uri_get_scheme(uri), "https") == 0 ? 443 : 80;
}

bool is_local_name(const std::string &host) {
  return host == "localhost" || host.ends_with(".localhost");
}

bool in_v4_block(const std::uint8_t *a, std::uint32_t base, int bits) {
  const std::uint32_t value = (std::uint32_t(a[0]) << 24) | (std::uint32_t(a[1]) << 16) |
                              (std::uint32_t(a[2]) << 8) | std::uint32_t(a[3]);
  const std::uint32_t mask = bits == 0 ? 0 : ~std::uint32_t(0) << (32 - bits);
  return (value & mask) == (base & mask);
}

constexpr std::uint32_t v4(unsigned a, unsigned b, unsigned c, unsigned d) {
  return (a << 24) | (b << 16) | (c << 8) | d;
}

bool is_local_v4(const std::uint8_t *a) {
  static constexpr std::array<std::pair<std::uint32_t, int>, 15> blocks{{
      {v4(0, 0, 0, 0), 8},       // "this network"
      {v4(10, 0, 0, 0), 8},      // private
      {v4(100, 64, 0, 0), 10},   // shared address space
      {v4(127, 0, 0, 0), 8},     // loopback
      {v4(169, 254, 0, 0), 16},  // link-local
      {v4(172, 16, 0, 0), 12},   // private
      {v4(192, 0, 0, 0), 24},    // protocol assignments
      {v4(192, 0, 2, 0), 24},    // documentation
      {v4(192, 88, 99, 0), 24},  // relay anycast
      {v4(192, 168, 0, 0), 16},  // private
      {v4(198, 18, 0, 0), 15},   // benchmarking
      {v4(198, 51, 100, 0), 24}, // documentation
      {v4(203, 0, 113, 0), 24},  // documentation
      {v4(224, 0, 0, 0), 4},     // multicast
      {v4(240, 0, 0, 0), 4},     // reserved and broadcast
  }};
  for (const auto &[base, bits] : blocks)
    if (in_v4_block(a, base, bits))
      return true;
  return false;
}

bool is_local_v6(const std::uint8_t *a) {
  static constexpr std::uint8_t zeros[16] = {};
  // ::ffff:a.b.c.d (mapped), ::a.b.c.d (compatible) and 64:ff9b::a.b.c.d (translated) carry an IPv4
  // address that is what gets reached.
  const bool mapped = std::memcmp(a, zeros, 10) == 0 && a[10] == 0xff && a[11] == 0xff;
  const bool compatible = std::memcmp(a, zeros, 12) == 0;
  static constexpr std::uint8_t nat64[12] = {0x00, 0x64, 0xff, 0x9b};
  const bool translated = std::memcmp(a, nat64, 12) == 0;
  if (mapped || compatible || translated)
    return is_local_v4(a + 12);
  if ((a[0] & 0xfe) == 0xfc) // unique local fc00::/7
    return true;
  if (a[0] == 0xfe && (a[1] & 0xc0) == 0x80) // link-local fe80::/10
    return true;
  if (a[0] == 0xfe && (a[1] & 0xc0) == 0xc0) // site-local fec0::/10
    return true;
  if (a[0] == 0xff) // multicast
    return true;
  if (a[0] == 0x20 && a[1] == 0x01 && a[2] == 0x0d && a[3] == 0xb8) // documentation
    return true;
  return false;
}

} // namespace

bool is_local_address(GInetAddress *address) {
  const auto *bytes = g_inet_address_to_bytes(address);
  if (g_inet_address_get_family(address) == G_SOCKET_FAMILY_IPV4)
    return is_local_v4(bytes);
  return is_local_v6(bytes);
}

AddressGuard AddressGuard::from_environment(bool loopback_http_setting) {
  std::vector<AllowedEndpoint> allowed;
  if (const char *setting = std::getenv(test_service_urls_variable); setting && *setting) {
    const Json urls = parse_test_service_urls(setting);
    for (const auto &[name, base] : urls.items()) {
      UriOwner uri(
          g_uri_parse(base.get<std::string>().c_str(), static_cast<GUriFlags>(SOUP_HTTP_URI_FLAGS), nullptr));
      if (uri && g_uri_get_host(uri.get()))
        allowed.push_back({bare_host(g_uri_get_host(uri.get())), port_of(uri.get())});
    }
  }
  if (loopback_http_setting) {
    const char *setting = std::getenv("TAVRO_TEST_ALLOW_LOOPBACK_HTTP");
    if (setting && std::strcmp(setting, "1") == 0)
      allowed.push_back({"127.0.0.1", std::nullopt});
  }
  return AddressGuard(std::move(allowed));
}

bool AddressGuard::allows(const std::string &host, std::uint16_t port) const {
  for (const AllowedEndpoint &endpoint : allowed_)
    if (bare_host(endpoint.host) == host && (!endpoint.port || *endpoint.port == port))
      return true;
  return false;
}

bool AddressGuard::allows_address(GInetAddress *address, std::uint16_t port) const {
  for (const AllowedEndpoint &endpoint : allowed_) {
    if (endpoint.port && *endpoint.port != port)
      continue;
    const std::string host = bare_host(endpoint.host);
    if (is_local_name(host)) {
      if (g_inet_address_get_is_loopback(address))
        return true;
      continue;
    }
    AddressOwner named(g_inet_address_new_from_string(host.c_str()));
    if (named && g_inet_address_equal(named.get(), address))
      return true;
  }
  return false;
}

Result<void> AddressGuard::check_url(const std::string &url) const {
  g_autoptr(GError) error = nullptr;
  UriOwner uri(g_uri_parse(url.c_str(), static_cast<GUriFlags>(SOUP_HTTP_URI_FLAGS), &error));
  if (!uri)
    return fail(error->message);
  if (const char *user = g_uri_get_userinfo(uri.get()); user)
    return fail(user_information_text);
  const char *raw_host = g_uri_get_host(uri.get());
  if (!raw_host)
    return {}; // the client refuses it with its own text
  const std::string host = bare_host(raw_host);
  const std::uint16_t port = port_of(uri.get());
  if (is_local_name(host))
    return allows(host, port) ? Result<void>{} : fail(local_address_text(raw_host));
  AddressOwner literal(g_inet_address_new_from_string(host.c_str()));
  if (literal && is_local_address(literal.get()) && !allows_address(literal.get(), port))
    return fail(local_address_text(raw_host));
  return {};
}

Result<void> AddressGuard::check_address(GInetAddress *address, std::uint16_t port) const {
  if (!is_local_address(address) || allows_address(address, port))
    return {};
  g_autofree char *text = g_inet_address_to_string(address);
  return fail(local_address_text(text));
}

} // namespace tavro
