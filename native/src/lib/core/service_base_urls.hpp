// Test-only addresses of the remote services the page talks to (catalogue, preprints, works index,
// drive providers, …). Tests run fake services and name them in the environment variable
// TAVRO_TEST_SERVICE_BASE_URLS, a JSON object from a service name to a base address:
//   {"gutendex": "http://127.0.0.2:41234", "arxiv": "http://127.0.0.2:41235"}
// The host hands that map to the page as `window.__TAVRO_SERVICE_BASE_URLS__`, a frozen value that
// a document-start script defines before any page script runs, so page content can neither set nor
// change it. Without the variable nothing is defined and the page uses its built-in https addresses.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace tavro {

inline constexpr const char *service_base_urls_variable = "TAVRO_TEST_SERVICE_BASE_URLS";
inline constexpr const char *service_base_urls_global = "__TAVRO_SERVICE_BASE_URLS__";

// The valid entries of the variable's text: names of lower-case letters, digits, "-" and "_" (at
// most 40), values beginning with http:// or https:// without control characters, a trailing "/"
// removed. Anything else (text that is not a JSON object, other entries) is left out.
std::map<std::string, std::string> parse_service_base_urls(std::string_view text);

// The document-start script that defines the frozen map, or nothing when the map is empty.
std::optional<std::string> service_base_urls_script(const std::map<std::string, std::string> &urls);

// Both of the above applied to the process environment.
std::optional<std::string> service_base_urls_script_from_environment();

} // namespace tavro
