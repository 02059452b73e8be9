// Test-only addresses of the remote services. Tests run the program against fake servers on this
// machine: the environment variable TAVRO_TEST_SERVICE_URLS holds a JSON object of service name →
// base URL (for example {"google-apis": "http://127.0.0.2:8123"}). Only the process's environment can
// set it, never the page; the page receives it read-only before any of its own scripts runs.
#pragma once

#include "json.hpp"

#include <string>

namespace tavro {

inline constexpr const char *test_service_urls_variable = "TAVRO_TEST_SERVICE_URLS";

// The usable members of the setting's text: string values that are http or https URLs of a loopback
// host (127.0.0.0/8, localhost or [::1]), without a trailing "/". Anything else is dropped, so the
// setting can never send a request off this machine. Unparsable text gives an empty object.
Json parse_test_service_urls(const std::string &text);

// The page script that publishes the addresses as the frozen, read-only
// `window.__TAVRO_TEST_SERVICE_URLS__`; empty when the environment sets no usable address.
std::string test_service_urls_page_script();

} // namespace tavro
