/*
 * Rejects a tray image without pixels or with too few bytes for its size, so that an
 * implementation receives only specs that passed both checks.
 */
#include "platform/tray.h"

namespace zefu_screenshot::platform {

std::expected<void, std::string> Tray::create_icon(TrayIconSpec spec) {
  const ImageView& image = spec.image;
  if (image.width == 0 || image.height == 0)
    return std::unexpected("the tray image is empty");
  if (!holds_its_pixels(image)) {
    return std::unexpected("the tray image (" + std::to_string(image.pixels.size()) +
                           " bytes) does not hold a " + std::to_string(image.width) + "x" +
                           std::to_string(image.height) + " image");
  }
  // `image` refers into spec, so it must not be used after this move.
  return create_icon_impl(std::move(spec));
}

}  // namespace zefu_screenshot::platform
