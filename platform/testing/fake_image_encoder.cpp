#include "platform/testing/fake_image_encoder.h"

#include <fstream>

namespace zefu_screenshot::platform::testing {

std::expected<void, std::string> FakeImageEncoder::save_png_impl(
    const ImageView& image, const std::filesystem::path& path) {
  saves.push_back({image.width, image.height, image.layout, image.pixels.size(), path});
  if (failure) {
    if (leave_partial_file)
      std::ofstream(path, std::ios::binary) << "\x89PN";
    return std::unexpected(*failure);
  }
  if (real)
    return real->save_png(image, path);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << "fake png " << image.width << "x" << image.height;
  if (!out)
    return std::unexpected("fake encoder cannot write " + path.string());
  return {};
}

}  // namespace zefu_screenshot::platform::testing
