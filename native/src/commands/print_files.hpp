// Printing: a copy of the document in a private temporary folder, handed to the desktop's PDF viewer.
#pragma once

#include "lib/core/command_host.hpp"

#include <string>

namespace tavro {

Result<void> print_open(const CommandHost &host, const std::string &name, const Bytes &bytes);
Result<void> print_open_stored(const CommandHost &host, const std::string &id, const std::string &name);

} // namespace tavro
