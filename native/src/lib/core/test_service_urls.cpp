/*
 * Turns the environment's JSON text into a short page script. The script function reads the
 * variable and hands its text to the parser, which puts each string member through a host and
 * scheme check and keeps those that pass. If nothing is left at any stage, the script is empty and
 * the page global stays undefined.
 */
#include "test_service_urls.hpp"

#include <cstdlib>
#include <glib.h>

namespace tavro {
namespace {

bool is_loopback_host(const std::string &host) {
  if (host == "localhost" || host == "::1" || host == "[::1]")
    return true;
  if (!host.starts_with("127."))
    return false;
  int dots = 0;
  for (char c : host) {
    if (c == '.')
      ++dots;
    else if (!g_ascii_isdigit(c))
      return false;
  }
  return dots == 3;
}

// The base URL without a trailing "/", or empty when it is not a loopback http(s) address.
std::string usable_base(const std::string &text) {
  g_autoptr(GUri) uri = g_uri_parse(text.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (!uri)
    return {};
  const char *scheme = g_uri_get_scheme(uri);
  const char *host = g_uri_get_host(uri);
  if (!scheme || !host || (g_ascii_strcasecmp(scheme, "http") != 0 && g_ascii_strcasecmp(scheme, "https") != 0))
    return {};
  if (!is_loopback_host(host) || g_uri_get_query(uri) || g_uri_get_fragment(uri) || g_uri_get_userinfo(uri))
    return {};
  std::string base = text;
  while (base.ends_with('/'))
    base.pop_back();
  return base;
}

} // namespace

Json parse_test_service_urls(const std::string &text) {
  Json urls = Json::object();
  // With exceptions turned off, malformed text yields a discarded value, which is not an object
  // and so ends in the empty result below.
  const Json parsed = Json::parse(text, nullptr, false);
  if (!parsed.is_object())
    return urls;
  for (const auto &[name, value] : parsed.items()) {
    if (name.empty() || !value.is_string())
      continue;
    if (std::string base = usable_base(value.get<std::string>()); !base.empty())
      urls[name] = base;
  }
  return urls;
}

std::string test_service_urls_page_script() {
  const char *setting = std::getenv(test_service_urls_variable);
  if (!setting || !*setting)
    return {};
  const Json urls = parse_test_service_urls(setting);
  if (urls.empty())
    return {};
  // The dumped JSON serves directly as a JavaScript object literal.
  return "'use strict';\nObject.defineProperty(window, '__TAVRO_TEST_SERVICE_URLS__', {value: Object.freeze(" +
         urls.dump() + "), writable: false, configurable: false, enumerable: false});\n";
}

} // namespace tavro
