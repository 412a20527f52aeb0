#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

namespace zefu_screenshot::tools {

// One image of an .ico file as RGBA, rows from the top.
struct IcoImage {
  std::uint32_t size = 0;  // square: the icons this program ships have no other kind
  std::vector<std::uint8_t> rgba;
};

// Every image of the .ico file at `path`, in the order of its directory. Reads uncompressed
// 32-bit bitmaps (what ImageMagick writes for the smaller sizes) and embedded PNG images (the
// 256-pixel one). The error text names the file.
std::expected<std::vector<IcoImage>, std::string> read_ico_images(const std::string& path);

}  // namespace zefu_screenshot::tools
