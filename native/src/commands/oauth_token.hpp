// The token relay: posts an OAuth form to the provider's token endpoint on the page's behalf.
#pragma once

#include "lib/core/command_host.hpp"

#include <map>
#include <string>

namespace tavro {

Result<std::string> oauth_token_request(const CommandHost &host, const std::string &url,
                                        const std::map<std::string, std::string> &form);

} // namespace tavro
