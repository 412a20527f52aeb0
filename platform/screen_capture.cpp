/*
 * Guards the capture backends against screens without pixels: listings drop them, capture refuses
 * them and prepare ignores them, so the impl methods behind capture and prepare can count on
 * nonzero sizes.
 */
#include "platform/screen_capture.h"

namespace zefu_screenshot::platform {

std::expected<std::vector<Screen>, std::string> ScreenCapture::screens() {
  auto listed = screens_impl();
  // A listing error passes through unchanged.
  if (listed) {
    std::erase_if(*listed,
                  [](const Screen& screen) { return screen.width == 0 || screen.height == 0; });
  }
  return listed;
}

std::expected<ImageView, std::string> ScreenCapture::capture(const Screen& screen) {
  if (screen.width == 0 || screen.height == 0) {
    return std::unexpected("screen \"" + screen.name + "\" (" + std::to_string(screen.width) + "x" +
                           std::to_string(screen.height) + ") has no pixels to capture");
  }
  return capture_impl(screen);
}

void ScreenCapture::prepare(const Screen& screen) {
  if (screen.width == 0 || screen.height == 0)
    return;
  prepare_impl(screen);
}

void ScreenCapture::prepare_impl(const Screen&) {}

}  // namespace zefu_screenshot::platform
