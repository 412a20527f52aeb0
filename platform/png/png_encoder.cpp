#include "platform/png/png_encoder.h"

#include "platform/png/parallel_png_encoder.h"

namespace zefu_screenshot::platform {

// The parallel encoder's defaults were chosen from the bench's figures (bench/run): about 8× faster
// than libpng at level 1 for a 1080p frame, with files within 4 % of libpng at level 6.
std::unique_ptr<ImageEncoder> make_png_encoder() {
  return std::make_unique<ParallelPngEncoder>();
}

}  // namespace zefu_screenshot::platform
