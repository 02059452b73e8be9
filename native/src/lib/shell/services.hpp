// The bridge services the page reaches through the call channel, in the order they are registered:
// dialog, file system, SQL, key-value store files, HTTP, opener.
#pragma once

#include "bridge_service.hpp"
#include "lib/core/sql_service.hpp"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tavro {

std::unique_ptr<BridgeService> make_dialog_service();
std::unique_ptr<BridgeService> make_file_service();
std::unique_ptr<BridgeService> make_sql_service(std::map<std::string, std::vector<Migration>> migrations);
std::unique_ptr<BridgeService> make_store_service();
std::unique_ptr<BridgeService> make_http_service();
std::unique_ptr<BridgeService> make_opener_service();
// Not one of the shell's own: named secrets in the desktop keyring.
std::unique_ptr<BridgeService> make_secret_service();

} // namespace tavro
