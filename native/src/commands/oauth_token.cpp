#include "oauth_token.hpp"

namespace tavro {

Result<std::string> oauth_token_request(const CommandHost &, const std::string &,
                                        const std::map<std::string, std::string> &) {
  return fail("Sign-in is not available in this build");
}

} // namespace tavro
