#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

#include "platform/image.h"

namespace zefu_screenshot::platform {

// A file open for writing that an encoder writes into from its current offset. The caller opened
// it and closes it, and decides what name it gets (it may have none yet); `name` is what error
// texts call it.
struct OutputFile {
  int fd = -1;
  std::filesystem::path name;
};

class ImageEncoder {
 public:
  virtual ~ImageEncoder() = default;
  // Writes the image as an 8-bit RGBA PNG into `file`. An image without pixels, or whose bytes
  // are not width × height × 4, is refused before anything is written. On failure the error text
  // says what went wrong; what was written is the caller's to drop.
  std::expected<void, std::string> save_png(const ImageView& image, const OutputFile& file);
  // The same into the file at `path`, created or truncated.
  std::expected<void, std::string> save_png(const ImageView& image,
                                            const std::filesystem::path& path);
  // Gets ready for images of about `width` × `height`, so that the first save costs what the
  // others do: returns at once and does the work on another thread; a save that comes meanwhile
  // waits for it. A size with a zero is ignored.
  void prepare(std::uint32_t width, std::uint32_t height);

 protected:
  virtual std::expected<void, std::string> save_png_impl(const ImageView& image,
                                                         const OutputFile& file) = 0;
  // Nothing by default: an encoder without threads or kept buffers has nothing to get ready.
  virtual void prepare_impl(std::uint32_t width, std::uint32_t height);
};

}  // namespace zefu_screenshot::platform
