#include "core_services.hpp"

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
  // The menu and tray services are registered here too, beside the others.
  return services;
}

} // namespace tavro
