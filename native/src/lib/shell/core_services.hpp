// The shell's core groups as bridge services: application, events, images, paths, resources, web
// views and windows (and menus and tray icons), each carrying out the operations the grants admit.
#pragma once

#include "bridge_service.hpp"

#include <memory>
#include <vector>

namespace tavro {

std::unique_ptr<BridgeService> make_app_service();
std::unique_ptr<BridgeService> make_event_service();
std::unique_ptr<BridgeService> make_image_service();
std::unique_ptr<BridgeService> make_path_service();
std::unique_ptr<BridgeService> make_resources_service();
std::unique_ptr<BridgeService> make_webview_service();
std::unique_ptr<BridgeService> make_window_service();

// Every core service, in the order they are registered. The one place a new core group is added.
std::vector<std::unique_ptr<BridgeService>> make_core_services();

} // namespace tavro
