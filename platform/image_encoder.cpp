#include "platform/image_encoder.h"

#include <cstdint>

namespace zefu_screenshot::platform {

std::expected<void, std::string> ImageEncoder::save_png(const ImageView& image,
                                                        const std::filesystem::path& path) {
  const std::uint64_t width = image.width;
  const std::uint64_t height = image.height;
  const std::string size = std::to_string(width) + "x" + std::to_string(height);
  if (width == 0 || height == 0)
    return std::unexpected("cannot encode an empty image (" + size + ")");
  if (!holds_its_pixels(image)) {
    return std::unexpected("the pixel data (" + std::to_string(image.pixels.size()) +
                           " bytes) does not hold a " + size + " image");
  }
  return save_png_impl(image, path);
}

}  // namespace zefu_screenshot::platform
