/*
 * Turns a JSON object of service addresses from the environment into a script that defines them on
 * the page's window. The text is parsed and filtered into a map first, then the map is written as
 * JSON inside the script. Bad input never raises an error: a faulty entry is skipped, and when
 * none remains there is no script.
 */
#include "service_base_urls.hpp"

#include "json.hpp"

#include <algorithm>
#include <cstdlib>

namespace tavro {
namespace {

constexpr std::size_t max_name_length = 40;

bool valid_name(const std::string &name) {
  return !name.empty() && name.size() <= max_name_length && std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
  });
}

bool valid_address(const std::string &url) {
  const bool web = url.starts_with("http://") || url.starts_with("https://");
  return web && std::none_of(url.begin(), url.end(), [](char c) {
           const auto byte = static_cast<unsigned char>(c);
           return byte < 0x20 || byte == 0x7f || c == ' ';
         });
}

} // namespace

std::map<std::string, std::string> parse_service_base_urls(std::string_view text) {
  std::map<std::string, std::string> urls;
  // The false turns exceptions off: malformed text gives a discarded value, which is not an object
  // and so leads to the empty map.
  const Json parsed = Json::parse(text, nullptr, false);
  if (!parsed.is_object())
    return urls;
  for (const auto &[name, value] : parsed.items()) {
    if (!value.is_string() || !valid_name(name))
      continue;
    std::string url = value.get<std::string>();
    while (url.ends_with('/'))
      url.pop_back();
    if (valid_address(url) && url.find("://") + 3 < url.size())
      urls.emplace(name, std::move(url));
  }
  return urls;
}

std::optional<std::string> service_base_urls_script(const std::map<std::string, std::string> &urls) {
  if (urls.empty())
    return std::nullopt;
  // ASCII-only JSON is a valid script expression whatever the addresses hold.
  const std::string map = Json(urls).dump(-1, ' ', true);
  return "Object.defineProperty(window, '" + std::string(service_base_urls_global) +
         "', {\n  value: Object.freeze(" + map +
         "),\n  writable: false,\n  configurable: false,\n  enumerable: false,\n});";
}

std::optional<std::string> service_base_urls_script_from_environment() {
  const char *text = std::getenv(service_base_urls_variable);
  if (!text || !*text)
    return std::nullopt;
  return service_base_urls_script(parse_service_base_urls(text));
}

} // namespace tavro
