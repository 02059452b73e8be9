/*
 * Decides whether a URL, a host or a resolved address may be requested, refusing what lies on this
 * machine or a local network unless an entry from the environment allows it. check_url and
 * check_resolved_name hand the host to check_host, which judges local names and address literals.
 * Any other name passes there, so its addresses have to go through check_address once they are
 * known. Hosts are brought to one form by bare_host before they are compared. The allow list is
 * the only state, and no method changes it after construction.
 */
#include "address_guard.hpp"

#include "test_service_urls.hpp"

#include <algorithm>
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

std::string unreadable_address_text(const std::string &host) {
  return "The address " + host + " is not a valid IPv4 address";
}

struct UriDeleter {
  void operator()(GUri *uri) const { g_uri_unref(uri); }
};
using UriOwner = std::unique_ptr<GUri, UriDeleter>;

struct AddressDeleter {
  void operator()(GInetAddress *address) const { g_object_unref(address); }
};
using AddressOwner = std::unique_ptr<GInetAddress, AddressDeleter>;

// Changes ASCII letters only, whatever the locale, so other bytes of a host stay as they are.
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
  // Later comparisons are exact and expect lower case: "LOCALHOST." leaves here as "localhost" and
  // "[::1]" as "::1".
  return lower(std::move(host));
}

std::uint16_t port_of(GUri *uri) {
  const int port = g_uri_get_port(uri);
  // GLib answers -1 when the URL names no port; the scheme's default then stands in, so that
  // entries and requests compare by real port numbers.
  if (port > 0)
    return static_cast<std::uint16_t>(port);
  return g_ascii_strcasecmp(g_uri_get_scheme(uri), "https") == 0 ? 443 : 80;
}

bool is_local_name(const std::string &host) {
  // The dot in the suffix keeps a name such as "notlocalhost" out. Expects a host that has been
  // through bare_host.
  return host == "localhost" || host.ends_with(".localhost");
}

// A host read as URL parsers and the C library read an IPv4 address: one to four parts split at
// dots, each decimal, octal (a leading 0) or hexadecimal (0x), the last filling the bytes the others
// leave ("127.1", "0x7f.1", "2130706433" and "0177.0.0.1" are all 127.0.0.1). A host whose last part
// is a number and is no such address (a part too large, a fifth part, a bad digit) is `invalid`:
// parsers disagree on what it names, so it is not requested.
struct Ipv4Reading {
  enum Kind { name, address, invalid } kind = name;
  // In network order, first byte first; meaningful only when kind is `address`.
  std::array<std::uint8_t, 4> bytes{};
};

std::optional<std::uint64_t> ipv4_number(std::string_view part) {
  if (part.empty())
    return std::nullopt;
  int base = 10;
  if (part.size() >= 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X')) {
    base = 16;
    part.remove_prefix(2);
  } else if (part.size() >= 2 && part[0] == '0') {
    // From here "010" is read as 8, and "08" gives nothing because 8 is no octal digit. A lone "0"
    // stays decimal.
    base = 8;
    part.remove_prefix(1);
  }
  std::uint64_t value = 0;
  for (const char c : part) {
    const int digit = g_ascii_isdigit(c) ? c - '0' : g_ascii_isxdigit(c) ? g_ascii_xdigit_value(c) : 99;
    if (digit >= base)
      return std::nullopt;
    value = value * base + digit;
    // Checked at every digit, so value cannot overflow 64 bits however long the part is.
    if (value > 0xffffffffu)
      return std::nullopt;
  }
  return value;
}

// Tells only whether a part is meant as a number, not whether it is a good one: "08" passes here
// and then fails in ipv4_number, which makes the host invalid instead of a name.
bool looks_numeric(std::string_view part) {
  if (part.size() >= 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X'))
    return std::all_of(part.begin() + 2, part.end(), [](char c) { return g_ascii_isxdigit(c); });
  return !part.empty() && std::all_of(part.begin(), part.end(), [](char c) { return g_ascii_isdigit(c); });
}

Ipv4Reading read_ipv4(const std::string &host) {
  if (host.find(':') != std::string::npos)
    return {}; // an IPv6 literal
  std::vector<std::string_view> parts;
  std::string_view rest(host);
  for (std::size_t dot; (dot = rest.find('.')) != std::string_view::npos; rest.remove_prefix(dot + 1))
    parts.push_back(rest.substr(0, dot));
  parts.push_back(rest);
  // The last part alone decides: "1.2.example" is a name, while "example.1" goes on and turns out
  // invalid because its first part is no number.
  if (parts.empty() || !looks_numeric(parts.back()))
    return {};
  if (parts.size() > 4)
    return {Ipv4Reading::invalid};
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const std::optional<std::uint64_t> number = ipv4_number(parts[i]);
    const bool last = i + 1 == parts.size();
    // The last part fills 5 - n bytes for n parts: below 2^32 when it stands alone, 2^24 with two
    // parts, 256 with four. For "127.1" the first part gives 127 << 24 and the last adds 1, so the
    // value is 0x7f000001, or 127.0.0.1.
    const std::uint64_t limit = last ? (std::uint64_t(1) << (8 * (5 - parts.size()))) : 256;
    if (!number || *number >= limit)
      return {Ipv4Reading::invalid};
    value = last ? value | *number : value | (*number << (8 * (3 - i)));
  }
  Ipv4Reading reading{Ipv4Reading::address};
  for (int i = 0; i < 4; ++i)
    reading.bytes[i] = static_cast<std::uint8_t>(value >> (8 * (3 - i)));
  return reading;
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

// Expects four bytes in network order. The blocks are tried one by one and the first match settles
// it, so their order has no effect on the answer.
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
  // The eight bytes not listed are zero, so the comparison covers the whole 96-bit prefix.
  static constexpr std::uint8_t nat64[12] = {0x00, 0x64, 0xff, 0x9b};
  const bool translated = std::memcmp(a, nat64, 12) == 0;
  if (mapped || compatible || translated)
    return is_local_v4(a + 12);
  // The mask drops the lowest bit, so both 0xfc and 0xfd match.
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

// The family tells how many bytes there are, 4 or 16, and so which check may read them. The bytes
// belong to the address object and are not freed here.
bool is_local_address(GInetAddress *address) {
  const auto *bytes = g_inet_address_to_bytes(address);
  if (g_inet_address_get_family(address) == G_SOCKET_FAMILY_IPV4)
    return is_local_v4(bytes);
  return is_local_v6(bytes);
}

// An unset or empty variable adds nothing, and a listed URL that does not parse or has no host is
// skipped. With nothing added the guard refuses every local address.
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
    // No port is given, which both allow checks take as any port.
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
    // Gives null when the entry's host is not an address literal; such an entry admits no address.
    AddressOwner named(g_inet_address_new_from_string(host.c_str()));
    if (named && g_inet_address_equal(named.get(), address))
      return true;
  }
  return false;
}

// Local names are settled first because they are refused without any lookup. The failure texts
// quote the host as it was written, not its converted form.
Result<void> AddressGuard::check_host(const std::string &raw_host, std::uint16_t port) const {
  const std::string host = bare_host(raw_host);
  if (is_local_name(host))
    return allows(host, port) ? Result<void>{} : fail(local_address_text(raw_host));
  const Ipv4Reading v4 = read_ipv4(host);
  if (v4.kind == Ipv4Reading::invalid)
    return fail(unreadable_address_text(raw_host));
  // The address is built from the bytes read above, so "0x7f.1" is judged as 127.0.0.1. A host
  // that is neither kind of literal leaves this null and passes.
  AddressOwner literal(v4.kind == Ipv4Reading::address
                           ? g_inet_address_new_from_bytes(v4.bytes.data(), G_SOCKET_FAMILY_IPV4)
                           : g_inet_address_new_from_string(host.c_str()));
  if (literal && is_local_address(literal.get()) && !allows_address(literal.get(), port))
    return fail(local_address_text(raw_host));
  return {};
}

Result<void> AddressGuard::check_resolved_name(const std::string &raw_host, std::uint16_t port) const {
  if (Result<void> written = check_host(raw_host, port); !written)
    return written;
  const std::string host = bare_host(raw_host);
  // Both tests are needed, as read_ipv4 reports an IPv6 literal as a name.
  if (read_ipv4(host).kind != Ipv4Reading::name || g_hostname_is_ip_address(host.c_str()))
    return {}; // an address literal, checked above
  g_autoptr(GResolver) resolver = g_resolver_get_default();
  g_autoptr(GError) error = nullptr;
  // Blocks the calling thread until the lookup ends. A failed lookup gives an empty list, so the
  // loop does not run and the verdict stays a success.
  GList *addresses = g_resolver_lookup_by_name(resolver, host.c_str(), nullptr, &error);
  // A name this machine cannot resolve is the proxy's to resolve (some networks resolve names only
  // there); it names no address of this machine's own lookups.
  Result<void> verdict;
  for (GList *at = addresses; at && verdict; at = at->next)
    verdict = check_address(G_INET_ADDRESS(at->data), port);
  g_resolver_free_addresses(addresses);
  return verdict;
}

Result<void> AddressGuard::check_url(const std::string &url) const {
  g_autoptr(GError) error = nullptr;
  UriOwner uri(g_uri_parse(url.c_str(), static_cast<GUriFlags>(SOUP_HTTP_URI_FLAGS), &error));
  if (!uri)
    return fail(error->message);
  // Tests whether the part is present, not what it holds, and comes before the host check so that
  // this text wins for a URL that breaks both rules.
  if (const char *user = g_uri_get_userinfo(uri.get()); user)
    return fail(user_information_text);
  const char *raw_host = g_uri_get_host(uri.get());
  if (!raw_host)
    return {}; // the client refuses it with its own text
  return check_host(raw_host, port_of(uri.get()));
}

// The allow list matters only for local addresses; others pass without an entry.
Result<void> AddressGuard::check_address(GInetAddress *address, std::uint16_t port) const {
  if (!is_local_address(address) || allows_address(address, port))
    return {};
  g_autofree char *text = g_inet_address_to_string(address);
  return fail(local_address_text(text));
}

} // namespace tavro
