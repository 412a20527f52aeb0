#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace zefu_screenshot::platform {

// How the four bytes of a pixel are laid out. X servers deliver blue first with an unused fourth
// byte; a saved picture is red, green, blue, alpha.
enum class PixelLayout : std::uint8_t {
  kRgba,  // red, green, blue, alpha
  kBgrx,  // blue, green, red, unused (saved as opaque)
};

// Pixels that someone else owns: rows from the top, each row from the left, 4 bytes a pixel,
// tightly packed.
struct ImageView {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  PixelLayout layout = PixelLayout::kRgba;
  std::span<const std::uint8_t> pixels;
};

// True when the image has at least one pixel and its bytes are exactly width × height × 4
// (checked without overflow: 2^31 × 2^31 × 4 wraps to 0 in 64 bits).
constexpr bool holds_its_pixels(const ImageView& image) {
  const std::size_t bytes = image.pixels.size();
  return image.width != 0 && image.height != 0 && bytes % 4 == 0 && bytes / 4 % image.width == 0 &&
         bytes / 4 / image.width == image.height;
}

}  // namespace zefu_screenshot::platform
