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

}  // namespace zefu_screenshot::platform
