#pragma once

#include <png.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <vector>

namespace zefu_screenshot::testing {

// A PNG file as libpng reads it, without any transformation.
struct DecodedPng {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  int bit_depth = 0;
  int color_type = 0;
  std::vector<std::uint8_t> pixels;  // rows from the top, as stored
};

namespace detail {
inline bool read_png(png_structp png, png_infop info, std::FILE* file, DecodedPng& out) {
  if (setjmp(png_jmpbuf(png)))
    return false;
  png_init_io(png, file);
  png_read_info(png, info);
  out.width = png_get_image_width(png, info);
  out.height = png_get_image_height(png, info);
  out.bit_depth = png_get_bit_depth(png, info);
  out.color_type = png_get_color_type(png, info);
  std::size_t stride = png_get_rowbytes(png, info);
  out.pixels.resize(stride * out.height);
  for (std::uint32_t y = 0; y < out.height; ++y)
    png_read_row(png, &out.pixels[y * stride], nullptr);
  png_read_end(png, nullptr);
  return true;
}
}  // namespace detail

// None when the file is missing or not a whole, valid PNG.
inline std::optional<DecodedPng> decode_png(const std::filesystem::path& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr)
    return std::nullopt;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  DecodedPng out;
  bool ok = detail::read_png(png, info, file, out);
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(file);
  if (!ok)
    return std::nullopt;
  return out;
}

// What a capture in `layout` must look like once saved: red, green, blue, alpha.
inline std::vector<std::uint8_t> as_rgba(const std::vector<std::uint8_t>& pixels, bool bgrx) {
  if (!bgrx)
    return pixels;
  std::vector<std::uint8_t> rgba(pixels.size());
  for (std::size_t i = 0; i + 3 < pixels.size(); i += 4) {
    rgba[i] = pixels[i + 2];
    rgba[i + 1] = pixels[i + 1];
    rgba[i + 2] = pixels[i];
    rgba[i + 3] = 0xff;
  }
  return rgba;
}

}  // namespace zefu_screenshot::testing
