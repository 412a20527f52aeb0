/*
 * Serves screens and their pixels from memory. A screen lives in two places, the ordered list that
 * screens_impl returns and the map of frames that capture_impl searches by name, and add_screen
 * fills both.
 */
#include "platform/testing/fake_screen_capture.h"

namespace zefu_screenshot::platform::testing {

FakeFrame FakeFrame::pattern(std::uint32_t width, std::uint32_t height, PixelLayout layout) {
  FakeFrame frame{width, height, layout, {}};
  // Widened to size_t first, so the product is not computed in 32 bits.
  frame.pixels.reserve(std::size_t{width} * height * 4);
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      // Each sum wraps to one byte. The pixel at x = 1, y = 2 holds 9, 27, 15, 252.
      frame.pixels.push_back(static_cast<std::uint8_t>(x * 7 + y));
      frame.pixels.push_back(static_cast<std::uint8_t>(y * 13 + 1));
      frame.pixels.push_back(static_cast<std::uint8_t>(x * 3 + y * 5 + 2));
      frame.pixels.push_back(static_cast<std::uint8_t>(255 - x - y));
    }
  }
  return frame;
}

FakeScreenCapture::FakeScreenCapture() {
  add_screen("screen-0", FakeFrame::pattern(4, 3));
}

void FakeScreenCapture::add_screen(const std::string& name, FakeFrame frame) {
  // The size is read here, before the frame is moved into the map.
  screen_list.push_back(Screen{.name = name, .width = frame.width, .height = frame.height});
  frames[name] = std::move(frame);
}

void FakeScreenCapture::clear_screens() {
  screen_list.clear();
  frames.clear();
}

std::expected<std::vector<Screen>, std::string> FakeScreenCapture::screens_impl() {
  ++screens_calls;
  // Runs before the failure and the list are read, so the hook can change this very answer.
  if (on_screens)
    on_screens();
  if (screens_failure)
    return std::unexpected(*screens_failure);
  return screen_list;
}

std::expected<ImageView, std::string> FakeScreenCapture::capture_impl(const Screen& screen) {
  captured.push_back(screen.name);
  if (capture_failure)
    return std::unexpected(*capture_failure);
  auto found = frames.find(screen.name);
  if (found == frames.end())
    return std::unexpected("no such screen: " + screen.name);
  const FakeFrame& frame = found->second;
  // The view refers to the stored pixels, so it is valid only until that frame is replaced or
  // cleared.
  return ImageView{frame.width, frame.height, frame.layout, frame.pixels};
}

void FakeScreenCapture::prepare_impl(const Screen& screen) {
  prepared.push_back(screen.name);
}

}  // namespace zefu_screenshot::platform::testing
