#pragma once

#include "lib/shell/app_context.hpp"

namespace tavro {

// Builds the application context from the embedded tables. It has no other input and no side effect.
AppContext build_app_context(const AssetTable &interface, const AssetTable &page_scripts,
                             const AssetTable &window_icon);

} // namespace tavro
