// Named secrets (the cloud tokens) in the desktop keyring, through the Secret Service. There is no
// fallback to a file: without a keyring the secret is not kept at all, and the call says so.
#pragma once

#include "result.hpp"

#include <optional>
#include <string>

namespace tavro {

// The secret's text, or nothing when no secret of that name is stored.
Result<std::optional<std::string>> secret_get(const std::string &name);
// Stores the text under the name, replacing an earlier one.
Result<void> secret_set(const std::string &name, const std::string &value);
// Removes the secret; removing one that is not there is no error.
Result<void> secret_delete(const std::string &name);

} // namespace tavro
