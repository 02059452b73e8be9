#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <vector>

namespace tavro {
using Json = nlohmann::json;
using Bytes = std::vector<std::uint8_t>;
} // namespace tavro
