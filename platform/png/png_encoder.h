#pragma once

#include <memory>

#include "platform/image_encoder.h"

namespace zefu_screenshot::platform {

// The program's PNG encoder (8-bit RGBA).
std::unique_ptr<ImageEncoder> make_png_encoder();

}  // namespace zefu_screenshot::platform
