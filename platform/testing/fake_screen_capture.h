#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/screen_capture.h"

namespace zefu_screenshot::platform::testing {

// The pixels a screen shows. `pixels` may deliberately hold fewer bytes than the size says.
struct FakeFrame {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  PixelLayout layout = PixelLayout::kRgba;
  std::vector<std::uint8_t> pixels;

  // Every pixel different, so a swapped channel, row or column shows.
  static FakeFrame pattern(std::uint32_t width, std::uint32_t height,
                           PixelLayout layout = PixelLayout::kRgba);
};

class FakeScreenCapture : public ScreenCapture {
 public:
  // One screen "screen-0" of 4 by 3 pixels.
  FakeScreenCapture();

  // Adds a screen at the end of the list with the frame it shows.
  void add_screen(const std::string& name, FakeFrame frame);
  void clear_screens();

  std::vector<Screen> screen_list;
  std::map<std::string, FakeFrame> frames;  // by screen name
  std::optional<std::string> screens_failure;
  std::optional<std::string> capture_failure;
  std::vector<std::string> captured;  // names of the screens captured, in order
  std::vector<std::string> prepared;  // names of the screens prepared for, in order
  int screens_calls = 0;
  std::function<void()> on_screens;  // runs inside screens(), before it answers

 protected:
  std::expected<std::vector<Screen>, std::string> screens_impl() override;
  std::expected<ImageView, std::string> capture_impl(const Screen& screen) override;
  void prepare_impl(const Screen& screen) override;
};

}  // namespace zefu_screenshot::platform::testing
