#pragma once

#include "manifest/embedded_page_assets.h"
#include "platform/app_builder.h"

namespace zefu_screenshot {

// The program: loads the counter and the settings, installs the platform services and the
// service's handlers into `builder`, has the application context built on its own thread, then
// runs the shell's event loop. Returns the exit code the loop ended with.
int run_app(platform::AppBuilder& builder, manifest::EmbeddedPageAssets assets);

}  // namespace zefu_screenshot
