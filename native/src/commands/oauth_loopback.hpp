// The one-shot loopback listener that receives the OAuth redirect and reports it as `oauth-code`.
#pragma once

#include "lib/core/command_host.hpp"

#include <cstdint>
#include <string>

namespace tavro {

// `provider` names the account being linked ("gdrive", "onedrive"; anything else shares one slot).
// One sign-in per provider waits at a time: a new start closes the listener of the one before it, so
// repeated starts cannot pile up listeners and threads.
Result<std::uint16_t> oauth_loopback_start(const CommandHost &host, const std::string &provider = {});

} // namespace tavro
