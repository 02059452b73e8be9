// Hands a URI to the desktop's default application for it.
#pragma once

#include "lib/core/result.hpp"

#include <string>

namespace tavro {

Result<void> open_with_desktop(const std::string &uri);

} // namespace tavro
