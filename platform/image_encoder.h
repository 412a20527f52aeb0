#pragma once

#include <expected>
#include <filesystem>
#include <string>

#include "platform/image.h"

namespace zefu_screenshot::platform {

class ImageEncoder {
 public:
  virtual ~ImageEncoder() = default;
  // Writes the image as an 8-bit RGBA PNG file at `path`, creating or truncating it. An image
  // without pixels, or whose bytes are not width × height × 4, is refused before anything is
  // written. On failure the error text says what went wrong; what was written is the caller's to
  // remove.
  std::expected<void, std::string> save_png(const ImageView& image,
                                            const std::filesystem::path& path);

 protected:
  virtual std::expected<void, std::string> save_png_impl(const ImageView& image,
                                                         const std::filesystem::path& path) = 0;
};

}  // namespace zefu_screenshot::platform
