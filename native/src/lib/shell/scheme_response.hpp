// Answers a request to the application's own scheme. The content type is always set as an explicit
// header as well: without it WebKit hands fetch() an empty type, and streaming WebAssembly compilation
// and module scripts are refused.
#pragma once

#include "lib/core/json.hpp"

#include <string>
#include <utility>
#include <vector>

typedef struct _WebKitURISchemeRequest WebKitURISchemeRequest;

namespace tavro {

void finish_scheme_request(WebKitURISchemeRequest *request, int status, const std::string &content_type,
                           Bytes body, const std::vector<std::pair<std::string, std::string>> &headers = {});

} // namespace tavro
