// Tray icons of the page, shown as GTK status icons in the desktop's notification area. Where the
// desktop has no tray host (no owner of the system-tray selection, as under a bare X server), an icon
// is still made and kept, and its answers say that it is not shown.
#pragma once

#include "bridge_service.hpp"
#include "core_menu.hpp"

#include <memory>

namespace tavro {

std::unique_ptr<BridgeService> make_tray_service(std::shared_ptr<MenuShell> menus);

} // namespace tavro
