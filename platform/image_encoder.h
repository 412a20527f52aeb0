#pragma once

#include <expected>
#include <filesystem>
#include <string>

#include "platform/image.h"

namespace zefu_screenshot::platform {

class ImageEncoder {
 public:
  virtual ~ImageEncoder() = default;
  // Writes the image as an 8-bit RGBA PNG file at `path`, creating or truncating it. On failure
  // the error text says what went wrong; what was written is the caller's to remove.
  virtual std::expected<void, std::string> save_png(const ImageView& image,
                                                    const std::filesystem::path& path) = 0;
};

}  // namespace zefu_screenshot::platform
