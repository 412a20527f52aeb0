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
  // The attached screens in the system's own order (not sorted by position); a screen without
  // pixels (width or height 0) is left out.
  std::expected<std::vector<Screen>, std::string> screens();
  // The whole screen at full resolution; a screen without pixels is refused. The pixels belong
  // to the facility and stay valid until the next capture, so a frame-sized buffer is not made
  // anew for every capture.
  std::expected<ImageView, std::string> capture(const Screen& screen);
  // Gets ready to capture `screen`, so that the first capture costs what the others do. The
  // caller waits for nothing: a facility with work to do does it later on the caller's thread,
  // or in the first capture if that comes sooner. A screen without pixels is ignored.
  void prepare(const Screen& screen);

 protected:
  virtual std::expected<std::vector<Screen>, std::string> screens_impl() = 0;
  virtual std::expected<ImageView, std::string> capture_impl(const Screen& screen) = 0;
  // Nothing by default: a facility that keeps nothing between captures has nothing to get ready.
  virtual void prepare_impl(const Screen& screen);
};

}  // namespace zefu_screenshot::platform
