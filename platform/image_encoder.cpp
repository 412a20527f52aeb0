/*
 * Checks images before they reach an encoder's save_png_impl and, when given a path, opens, trims
 * and closes the file around that call. Both overloads of save_png run check_image first, so an
 * implementation reached through them gets an image whose bytes match its size. The path version
 * reads the picture's end from the descriptor's offset, so the encoder must leave that offset just
 * after its last byte.
 */
#include "platform/image_encoder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "base/file_descriptor.h"
#include "base/file_io.h"

namespace zefu_screenshot::platform {
namespace {

std::expected<void, std::string> check_image(const ImageView& image) {
  const std::uint64_t width = image.width;
  const std::uint64_t height = image.height;
  const std::string size = std::to_string(width) + "x" + std::to_string(height);
  // holds_its_pixels would refuse a zero side too; testing it first gives that case its own text.
  if (width == 0 || height == 0)
    return std::unexpected("cannot encode an empty image (" + size + ")");
  // A 2x3 image needs exactly 24 bytes: 6 pixels, 6 / 2 = 3 rows. With 28 bytes there are 7
  // pixels, and 7 % 2 is not 0.
  if (!holds_its_pixels(image)) {
    return std::unexpected("the pixel data (" + std::to_string(image.pixels.size()) +
                           " bytes) does not hold a " + size + " image");
  }
  return {};
}

}  // namespace

std::expected<void, std::string> ImageEncoder::save_png(const ImageView& image,
                                                        const OutputFile& file) {
  if (auto usable = check_image(image); !usable)
    return usable;
  return save_png_impl(image, file);
}

std::expected<void, std::string> ImageEncoder::save_png(const ImageView& image,
                                                        const std::filesystem::path& path) {
  if (auto usable = check_image(image); !usable)
    return usable;
  // Not truncated before the encoder has written: a picture it refuses leaves the file alone.
  FileDescriptor fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666));
  if (!fd)
    return std::unexpected(file_error("cannot create the PNG file", path, errno));
  if (auto written = save_png_impl(image, {fd.get(), path}); !written)
    return written;
  struct stat info {};
  // Cuts off what a longer earlier file left behind: 500 bytes written over 800 leave the offset
  // at 500, and the last 300 are dropped. Pipes and devices have no length to cut, so they skip
  // this.
  if (::fstat(fd.get(), &info) == 0 && S_ISREG(info.st_mode)) {
    const off_t end = ::lseek(fd.get(), 0, SEEK_CUR);
    if (end < 0 || ::ftruncate(fd.get(), end) != 0)
      return std::unexpected(file_error("cannot write the PNG file", path, errno));
  }
  // Some file systems (NFS among them) report a failed write only here.
  if (fd.reset() != 0)
    return std::unexpected(file_error("cannot write the PNG file", path, errno));
  return {};
}

void ImageEncoder::prepare(std::uint32_t width, std::uint32_t height) {
  if (width == 0 || height == 0)
    return;
  prepare_impl(width, height);
}

void ImageEncoder::prepare_impl(std::uint32_t, std::uint32_t) {}

}  // namespace zefu_screenshot::platform
