#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/image_encoder.h"

namespace zefu_screenshot::platform::testing {

struct EncodedImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  PixelLayout layout = PixelLayout::kRgba;
  std::size_t bytes = 0;
  std::filesystem::path path;
};

// Records each save. Without a real encoder behind it, writes a short marker file instead of a
// PNG, so the file's publication can still be followed.
class FakeImageEncoder : public ImageEncoder {
 public:
  std::vector<EncodedImage> saves;
  std::optional<std::string> failure;
  bool leave_partial_file = true;  // on a failure, as an encoder stopped mid-write would
  std::unique_ptr<ImageEncoder> real;

 protected:
  std::expected<void, std::string> save_png_impl(const ImageView& image,
                                                 const std::filesystem::path& path) override;
};

}  // namespace zefu_screenshot::platform::testing
