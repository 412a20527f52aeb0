#pragma once

#include <webkit2/webkit2.h>

#include "manifest/asset_source.h"

namespace zefu_screenshot::platform::linux_x11 {

// Serves the application's own files under kAppScheme, each decompressed when it is asked for.
// `assets` must outlive the web context.
void register_app_scheme(WebKitWebContext* context, const manifest::AssetSource& assets);

}  // namespace zefu_screenshot::platform::linux_x11
