// The capability grants of the window "main": which bridge-service operations the page may call, and
// the bounds within which the granted ones may reach out (addresses, paths). Fixed when the program is
// built. The host's nine own commands are not subject to them.
#pragma once

#include "json.hpp"
#include "result.hpp"

#include <string>
#include <string_view>

namespace tavro {

// "Command <service>|<operation> not allowed by ACL": the refusal of an operation that is not granted.
std::string denied_text(std::string_view service, std::string_view operation);

// Whether the page may call `operation` of `service` with `args`. A refusal is the ACL text above for
// an operation that is not granted, or a text naming the argument that lies outside its scope:
//   http fetch and fetch_send   "url" must be an http or https address
//   opener open_url   "url" must be an http, https, mailto or tel address
//   opener reveal_item_in_dir, and the file operations that take a path: "path" must be absolute
Result<void> check_grant(std::string_view service, std::string_view operation, const Json &args);

// Whether an address is one the page may fetch through the host (http or https).
bool is_fetchable_url(std::string_view url);
// Whether an address is one the page may hand to the desktop (http, https, mailto or tel).
bool is_openable_url(std::string_view url);

} // namespace tavro
