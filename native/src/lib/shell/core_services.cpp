#include "core_services.hpp"

#include "core_menu.hpp"
#include "core_tray.hpp"

namespace tavro {

std::vector<std::unique_ptr<BridgeService>> make_core_services() {
  std::vector<std::unique_ptr<BridgeService>> services;
  services.push_back(make_app_service());
  services.push_back(make_event_service());
  services.push_back(make_image_service());
  services.push_back(make_path_service());
  services.push_back(make_resources_service());
  services.push_back(make_webview_service());
  services.push_back(make_window_service());
  // The menus the page makes, shown by the menu service and under the tray service's icons.
  const auto menus = std::make_shared<MenuShell>();
  services.push_back(make_menu_service(menus));
  services.push_back(make_tray_service(menus));
  return services;
}

} // namespace tavro
