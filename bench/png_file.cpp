/*
 * Loads a PNG through libpng into one contiguous buffer, asking libpng to convert every pixel
 * format to the same four bytes.
 */
#include "bench/png_file.h"

#include <csetjmp>
#include <cstdio>

#include <png.h>

namespace zefu_screenshot::bench {

std::expected<RgbaImage, std::string> read_png(const std::filesystem::path& path) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr)
    return std::unexpected("cannot open " + path.string());
  std::string error;
  png_structp png = png_create_read_struct(
      PNG_LIBPNG_VER_STRING, &error,
      [](png_structp png, png_const_charp message) {
        *static_cast<std::string*>(png_get_error_ptr(png)) = message;
        png_longjmp(png, 1);
      },
      nullptr);
  png_infop info = png_create_info_struct(png);
  RgbaImage image;
  std::vector<png_bytep> rows;
  if (setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, file);
    png_read_info(png, info);
    // Together these expand palettes and low bit depths, cut 16-bit samples to 8, turn grey into
    // RGB and fill a missing alpha with 255.
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_filler(png, 0xff, PNG_FILLER_AFTER);
    // Applies the conversions to `info`, so that rows are decoded in the converted layout.
    png_read_update_info(png, info);
    image.width = png_get_image_width(png, info);
    image.height = png_get_image_height(png, info);
    image.pixels.resize(std::size_t{image.width} * image.height * 4);
    // Row pointers are taken only after the resize, which could move the buffer.
    for (std::uint32_t y = 0; y < image.height; ++y) {
      rows.push_back(image.pixels.data() + std::size_t{y} * image.width * 4);
    }
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
  }
  // Both a finished read and a jump from the error handler arrive here, so the structures and the
  // file are released once either way.
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(file);
  if (!error.empty())
    return std::unexpected(path.string() + ": " + error);
  return image;
}

}  // namespace zefu_screenshot::bench
