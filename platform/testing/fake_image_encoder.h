#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/image_encoder.h"

namespace zefu_screenshot::platform::testing {

struct EncodedImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  PixelLayout layout = PixelLayout::kRgba;
  std::size_t bytes = 0;
  std::filesystem::path path;  // the name the file was given to the encoder under
};

// Records each save. Without a real encoder behind it, writes a short marker file instead of a
// PNG, so the file's publication can still be followed.
class FakeImageEncoder : public ImageEncoder {
 public:
  std::vector<EncodedImage> saves;
  std::optional<std::string> failure;
  bool leave_partial_file = true;  // on a failure, as an encoder stopped mid-write would
  std::unique_ptr<ImageEncoder> real;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> prepared;  // width, height of each call
  // Without a real encoder: runs when part of the marker is in the file and the rest is not.
  std::function<void(const OutputFile&)> mid_write;

 protected:
  std::expected<void, std::string> save_png_impl(const ImageView& image,
                                                 const OutputFile& file) override;
  void prepare_impl(std::uint32_t width, std::uint32_t height) override;
};

}  // namespace zefu_screenshot::platform::testing
