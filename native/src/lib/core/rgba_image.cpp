/*
 * Checks a picture's size and byte count before it takes over the bytes as a shared image.
 */
#include "rgba_image.hpp"

namespace tavro {

Result<std::shared_ptr<RgbaImage>> make_rgba_image(Bytes rgba, std::uint64_t width, std::uint64_t height) {
  if (width == 0 || height == 0 || width > largest_image_side || height > largest_image_side)
    return fail("An image must be from 1 to " + std::to_string(largest_image_side) + " pixels wide and high");
  // The cap is tested first, so this product stays at or below 1 GiB and cannot overflow. A 2 × 3
  // image needs 24 bytes.
  if (rgba.size() != width * height * 4)
    return fail("The RGBA bytes do not fit the size: " + std::to_string(width) + " × " +
                std::to_string(height) + " pixels take " + std::to_string(width * height * 4) +
                " bytes, not " + std::to_string(rgba.size()));
  auto image = std::make_shared<RgbaImage>();
  image->rgba = std::move(rgba);
  image->width = static_cast<std::uint32_t>(width);
  image->height = static_cast<std::uint32_t>(height);
  return image;
}

} // namespace tavro
