/*
 * Logs each save, then either fails as preset, hands the work to a real encoder, or writes a
 * marker text to the open file. The preset failure comes first, so it applies even with a real
 * encoder set.
 */
#include "platform/testing/fake_image_encoder.h"

#include <cerrno>

#include "base/file_io.h"

namespace zefu_screenshot::platform::testing {

std::expected<void, std::string> FakeImageEncoder::save_png_impl(const ImageView& image,
                                                                 const OutputFile& file) {
  saves.push_back({image.width, image.height, image.layout, image.pixels.size(), file.name});
  if (failure) {
    if (leave_partial_file)
      (void)write_all(file.fd, "\x89PN");
    return std::unexpected(*failure);
  }
  if (real)
    return real->save_png(image, file);
  // A 4 by 3 image gives "fake png 4x3", written in two parts so that mid_write runs while the
  // file holds only "fake png ".
  const std::string size = std::to_string(image.width) + "x" + std::to_string(image.height);
  if (!write_all(file.fd, "fake png "))
    return std::unexpected(file_error("fake encoder cannot write", file.name, errno));
  if (mid_write)
    mid_write(file);
  if (!write_all(file.fd, size))
    return std::unexpected(file_error("fake encoder cannot write", file.name, errno));
  return {};
}

void FakeImageEncoder::prepare_impl(std::uint32_t width, std::uint32_t height) {
  prepared.emplace_back(width, height);
  if (real)
    real->prepare(width, height);
}

}  // namespace zefu_screenshot::platform::testing
