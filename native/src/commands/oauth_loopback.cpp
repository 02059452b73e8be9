#include "oauth_loopback.hpp"

namespace tavro {

Result<std::uint16_t> oauth_loopback_start(const CommandHost &) {
  return fail("Sign-in is not available in this build");
}

} // namespace tavro
