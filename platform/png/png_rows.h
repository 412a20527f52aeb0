#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/image.h"

namespace zefu_screenshot::platform {

// The PNG filter types; the value is the byte that starts each filtered row. kAdaptive picks
// one of the five for each row: the one whose bytes, read as signed, sum to the least.
enum class PngFilter : std::uint8_t {
  kNone = 0,
  kSub = 1,
  kUp = 2,
  kAverage = 3,
  kPaeth = 4,
  kAdaptive = 5,
};

// Copies a row of `width` pixels to `out` in RGBA order; kBgrx rows become opaque.
void to_rgba_row(const std::uint8_t* row, PixelLayout layout, std::uint32_t width,
                 std::uint8_t* out);

// Writes the filter byte and then the `bytes` filtered bytes of the RGBA `row` to `out`.
// `prior` is the row above, or null for the first row of the image (taken as zeros).
// kAdaptive needs `scratch` of bytes + 1; the others ignore it.
void filter_row(PngFilter filter, const std::uint8_t* row, const std::uint8_t* prior,
                std::size_t bytes, std::uint8_t* out, std::uint8_t* scratch = nullptr);

}  // namespace zefu_screenshot::platform
