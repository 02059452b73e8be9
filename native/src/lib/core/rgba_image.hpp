// An image held for the page: 8-bit red, green, blue and alpha, rows from the top, no padding.
// Images made by the page are resources; menus and tray icons take them as icons.
#pragma once

#include "json.hpp"
#include "resource_table.hpp"

#include <cstdint>

namespace tavro {

struct RgbaImage : Resource {
  Bytes rgba;
  std::uint32_t width = 0;
  std::uint32_t height = 0;

  std::string_view kind() const override { return "an image"; }
};

// Images are capped so that one call cannot make the host hold gigabytes: 16384 pixels a side.
inline constexpr std::uint32_t largest_image_side = 16384;

// The image of `rgba` bytes at `width` × `height`, when the sizes fit each other and the cap.
Result<std::shared_ptr<RgbaImage>> make_rgba_image(Bytes rgba, std::uint64_t width, std::uint64_t height);

} // namespace tavro
