#pragma once

#include <cstdint>
#include <span>
#include <variant>
#include <vector>

namespace zefu_screenshot::manifest {

// 8-bit RGBA pixels, rows from the top; either borrowed from constant data or owned.
struct IconImage {
  std::variant<std::span<const std::uint8_t>, std::vector<std::uint8_t>> rgba;
  std::uint32_t width = 0;
  std::uint32_t height = 0;

  std::span<const std::uint8_t> pixels() const {
    if (const auto* borrowed = std::get_if<std::span<const std::uint8_t>>(&rgba))
      return *borrowed;
    return std::get<std::vector<std::uint8_t>>(rgba);
  }
};

}  // namespace zefu_screenshot::manifest
