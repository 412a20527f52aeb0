#pragma once

#include <webkit2/webkit2.h>

#include <string>

namespace zefu_screenshot::platform::linux_x11 {

// Keeps `webview` on the program's own pages: a navigation of the top level or of a frame to any
// other scheme is refused, and so is every request for a new window; each refusal is one line on
// standard error that names the window and the address.
void allow_only_own_pages(WebKitWebView* webview, std::string window_label);

}  // namespace zefu_screenshot::platform::linux_x11
