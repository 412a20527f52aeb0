#pragma once

#include <expected>
#include <memory>
#include <string>

#include "platform/screen_capture.h"

namespace zefu_screenshot::platform::linux_x11 {

// Screens in the X server's RandR monitor order; captures with MIT-SHM (falling back to
// XGetImage), keeping the shared segment and buffers between captures.
class X11ScreenCapture : public ScreenCapture {
 public:
  static std::expected<std::unique_ptr<X11ScreenCapture>, std::string> open();
};

}  // namespace zefu_screenshot::platform::linux_x11
