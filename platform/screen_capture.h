#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "platform/image.h"

namespace zefu_screenshot::platform {

struct Screen {
  std::string name;
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

class ScreenCapture {
 public:
  virtual ~ScreenCapture() = default;
  // The attached screens in the system's own order (not sorted by position).
  virtual std::expected<std::vector<Screen>, std::string> screens() = 0;
  // The whole screen at full resolution. The pixels belong to the facility and stay valid until
  // the next capture, so a frame-sized buffer is not made anew for every capture.
  virtual std::expected<ImageView, std::string> capture(const Screen& screen) = 0;
};

}  // namespace zefu_screenshot::platform
