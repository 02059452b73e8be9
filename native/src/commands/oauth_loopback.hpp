// The one-shot loopback listener that receives the OAuth redirect and reports it as `oauth-code`.
#pragma once

#include "lib/core/command_host.hpp"

#include <cstdint>

namespace tavro {

Result<std::uint16_t> oauth_loopback_start(const CommandHost &host);

} // namespace tavro
