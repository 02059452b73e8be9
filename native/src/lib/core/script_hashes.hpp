// Hashes of the scripts the shell runs in the page, in the source form a content-security policy
// names a script by. The program configures no policy, so nothing enforces them; they describe what
// the shell injects.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tavro {

// "'sha256-" + the base64 form of the SHA-256 digest of `source` + "'" (53 characters).
std::string script_hash(std::string_view source);

// One hash per script, in the order given, then one of all of them in that order: for the eight
// page scripts of the bridge services, nine entries.
std::vector<std::string> script_hash_list(const std::vector<std::string_view> &sources);

} // namespace tavro
