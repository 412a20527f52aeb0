#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

namespace zefu_screenshot::bench {

struct RgbaImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;  // RGBA, rows from the top
};

// Decodes any PNG file to 8-bit RGBA with libpng (RGB gets an opaque alpha).
std::expected<RgbaImage, std::string> read_png(const std::filesystem::path& path);

}  // namespace zefu_screenshot::bench
