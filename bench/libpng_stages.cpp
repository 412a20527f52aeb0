/*
 * Measures libpng saving one image in three consecutive stages: pixel conversion, encoding into
 * memory and writing the file. save() runs and times them, passing the pixels on through two
 * member buffers that keep their capacity between calls. The first stage to fail ends the call
 * with a text instead of times.
 */
#include "bench/libpng_stages.h"

#include <csetjmp>
#include <cstdio>

#include <png.h>

#include "platform/png/png_rows.h"

namespace zefu_screenshot::bench {

using Clock = std::chrono::steady_clock;

namespace {

// Kept apart from the timing so that no local of the caller lives across libpng's longjmp.
std::string encode(std::uint32_t width, std::uint32_t height, std::uint8_t* rgba, int level,
                   int filters, std::vector<std::uint8_t>& encoded) {
  const std::size_t row_bytes = std::size_t{width} * 4;
  std::string error;
  std::vector<png_bytep> rows(height);
  // The row pointers refer into the caller's buffer, so no pixels are copied here.
  for (std::uint32_t y = 0; y < height; ++y)
    rows[y] = rgba + y * row_bytes;
  png_structp png = png_create_write_struct(
      PNG_LIBPNG_VER_STRING, &error,
      [](png_structp png, png_const_charp message) {
        *static_cast<std::string*>(png_get_error_ptr(png)) = message;
        // libpng requires that an error handler does not return; the message is stored first
        // because the jump abandons the call.
        png_longjmp(png, 1);
      },
      nullptr);
  png_infop info = png_create_info_struct(png);
  // After an error control comes back here with 1, skips the block and goes on to the cleanup
  // below.
  if (setjmp(png_jmpbuf(png)) == 0) {
    // The flush callback is empty but present: given null, libpng would use its own, which takes
    // the io pointer for a FILE.
    png_set_write_fn(
        png, &encoded,
        [](png_structp png, png_bytep data, png_size_t size) {
          auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
          out->insert(out->end(), data, data + size);
        },
        [](png_structp) {});
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, level);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, filters);
    png_set_rows(png, info, rows.data());
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  }
  png_destroy_write_struct(&png, &info);
  return error;
}

}  // namespace

std::expected<LibpngStages::Times, std::string> LibpngStages::save(
    const platform::ImageView& image, const std::filesystem::path& path) {
  Times times;
  auto start = Clock::now();
  const std::size_t row_bytes = std::size_t{image.width} * 4;
  rgba_.resize(row_bytes * image.height);
  for (std::uint32_t y = 0; y < image.height; ++y) {
    // Source rows are taken as packed, 4 bytes a pixel: at width 100, row 3 starts at byte 1200.
    platform::to_rgba_row(image.pixels.data() + y * row_bytes, image.layout, image.width,
                          rgba_.data() + y * row_bytes);
  }
  times.convert = Clock::now() - start;

  start = Clock::now();
  encoded_.clear();
  const std::string error =
      encode(image.width, image.height, rgba_.data(), level_, filters_, encoded_);
  if (!error.empty())
    return std::unexpected("libpng: " + error);
  times.compress = Clock::now() - start;

  start = Clock::now();
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr)
    return std::unexpected("cannot create " + path.string());
  const bool written = std::fwrite(encoded_.data(), 1, encoded_.size(), file) == encoded_.size();
  // fclose() comes first so that the file is closed even after a short write; buffered bytes may
  // also fail only there.
  if (std::fclose(file) != 0 || !written)
    return std::unexpected("cannot write " + path.string());
  times.write = Clock::now() - start;
  return times;
}

}  // namespace zefu_screenshot::bench
