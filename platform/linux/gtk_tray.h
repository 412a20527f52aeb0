#pragma once

#include <memory>

#include "platform/tray.h"

namespace zefu_screenshot::platform::linux_x11 {

// An XEmbed tray icon (GtkStatusIcon). Needs GTK initialised, on the main thread.
std::unique_ptr<Tray> make_gtk_tray();

}  // namespace zefu_screenshot::platform::linux_x11
