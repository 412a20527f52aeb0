/*
 * Supplies the program's PNG encoder: a ParallelPngEncoder with its default thread count.
 */
#include "platform/png/png_encoder.h"

#include "platform/png/parallel_png_encoder.h"

namespace zefu_screenshot::platform {

std::unique_ptr<ImageEncoder> make_png_encoder() {
  return std::make_unique<ParallelPngEncoder>();
}

}  // namespace zefu_screenshot::platform
