// Menu accelerators as the page writes them ("CmdOrCtrl+Shift+O", "Alt+F4", "F11") turned into the
// toolkit's accelerator text ("<Control><Shift>o"). Pure text work, so that a bad accelerator is
// refused with a reason before any menu item changes.
#pragma once

#include "result.hpp"

#include <string>
#include <string_view>

namespace tavro {

// The toolkit's form of `accelerator`: modifiers in a fixed order (<Control>, <Shift>, <Alt>,
// <Super>) followed by one key name. Refused, with a text saying why, when a part is unknown, a
// modifier is repeated, or there is not exactly one key.
Result<std::string> toolkit_accelerator(std::string_view accelerator);

} // namespace tavro
