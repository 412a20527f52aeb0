#include "platform/png/png_encoder.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

namespace zefu_screenshot::platform {
namespace {

// Measured on 1080p desktop pictures: level 1 with the Up filter is several times faster than
// the default level 6 with adaptive filtering, for files about a fifth larger.
constexpr int kCompressionLevel = 1;
constexpr int kFilter = PNG_FILTER_UP;
constexpr std::size_t kFileBufferBytes = 256 * 1024;

std::string describe_failure(std::string_view what, std::string_view why,
                             const std::filesystem::path& path) {
  std::string text(what);
  text.append(": ").append(why).append(" (").append(path.string()).append(")");
  return text;
}

struct Output {
  std::FILE* file = nullptr;
  int write_errno = 0;
  char message[256] = {};
};

void on_error(png_structp png, png_const_charp message) {
  auto* output = static_cast<Output*>(png_get_error_ptr(png));
  std::snprintf(output->message, sizeof output->message, "%s", message);
  png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}

void on_write(png_structp png, png_bytep data, png_size_t length) {
  auto* output = static_cast<Output*>(png_get_io_ptr(png));
  if (std::fwrite(data, 1, length, output->file) != length) {
    output->write_errno = errno != 0 ? errno : EIO;
    png_error(png, "write failed");
  }
}

void on_flush(png_structp png) {
  auto* output = static_cast<Output*>(png_get_io_ptr(png));
  if (std::fflush(output->file) != 0) {
    output->write_errno = errno;
    png_error(png, "write failed");
  }
}

// Holds no object with a destructor: libpng leaves it by longjmp on any error.
bool encode(png_structp png, png_infop info, const ImageView& image, png_bytep row_buffer) {
  if (setjmp(png_jmpbuf(png)))
    return false;
  png_set_IHDR(png, info, image.width, image.height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, kCompressionLevel);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, kFilter);
  png_write_info(png, info);
  const std::size_t stride = std::size_t{image.width} * 4;
  const std::uint8_t* source = image.pixels.data();
  for (std::uint32_t y = 0; y < image.height; ++y, source += stride) {
    if (image.layout == PixelLayout::kRgba) {
      png_write_row(png, const_cast<png_bytep>(source));
      continue;
    }
    for (std::size_t x = 0; x < stride; x += 4) {
      row_buffer[x] = source[x + 2];
      row_buffer[x + 1] = source[x + 1];
      row_buffer[x + 2] = source[x];
      row_buffer[x + 3] = 0xff;
    }
    png_write_row(png, row_buffer);
  }
  png_write_end(png, info);
  return true;
}

class LibpngEncoder : public ImageEncoder {
 public:
  std::expected<void, std::string> save_png(const ImageView& image,
                                            const std::filesystem::path& path) override {
    if (image.width == 0 || image.height == 0 || image.width > PNG_USER_WIDTH_MAX ||
        image.height > PNG_USER_HEIGHT_MAX) {
      return std::unexpected(describe_failure(
          "cannot encode the PNG file",
          "unsupported size " + std::to_string(image.width) + "x" + std::to_string(image.height),
          path));
    }
    // Both factors are below 2^20, so the product cannot overflow.
    const std::size_t stride = std::size_t{image.width} * 4;
    if (image.pixels.size() / stride < image.height) {
      return std::unexpected(
          describe_failure("cannot encode the PNG file", "fewer pixels than the size says", path));
    }

    Output output;
    output.file = std::fopen(path.c_str(), "wbe");
    if (output.file == nullptr) {
      return std::unexpected(
          describe_failure("cannot create the PNG file", std::strerror(errno), path));
    }
    std::setvbuf(output.file, nullptr, _IOFBF, kFileBufferBytes);

    std::vector<png_byte> row_buffer(image.layout == PixelLayout::kRgba ? 0 : stride);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &output, on_error, on_warning);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    bool encoded = false;
    if (info != nullptr) {
      png_set_write_fn(png, &output, on_write, on_flush);
      encoded = encode(png, info, image, row_buffer.data());
    } else {
      std::snprintf(output.message, sizeof output.message, "out of memory");
    }
    png_destroy_write_struct(png != nullptr ? &png : nullptr, info != nullptr ? &info : nullptr);

    int close_errno = std::fclose(output.file) != 0 ? errno : 0;
    if (output.write_errno != 0) {
      return std::unexpected(
          describe_failure("cannot write the PNG file", std::strerror(output.write_errno), path));
    }
    if (!encoded) {
      return std::unexpected(describe_failure("cannot encode the PNG file", output.message, path));
    }
    if (close_errno != 0) {
      return std::unexpected(
          describe_failure("cannot write the PNG file", std::strerror(close_errno), path));
    }
    return {};
  }
};

}  // namespace

std::unique_ptr<ImageEncoder> make_png_encoder() {
  return std::make_unique<LibpngEncoder>();
}

}  // namespace zefu_screenshot::platform
