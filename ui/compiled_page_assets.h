#pragma once

#include "manifest/embedded_page_assets.h"

namespace zefu_screenshot::manifest {

// The settings page as built, compiled in by the page build (ui/CMakeLists.txt).
EmbeddedPageAssets compiled_page_assets();

}  // namespace zefu_screenshot::manifest
