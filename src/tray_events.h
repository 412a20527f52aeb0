#pragma once

#include <string_view>

#include "platform/app.h"
#include "platform/tray.h"

namespace zefu_screenshot {

inline constexpr const char* kTriggerScreenshotEvent = "trigger-screenshot";

// "show" brings the window "main" to the front, "screenshot" asks the page for a capture,
// "quit" ends the program with exit code 0; any other id does nothing.
void handle_tray_menu_event(platform::App& app, std::string_view item_id);

// A release of the left button toggles the window "main"; every other event is ignored.
void handle_tray_icon_event(platform::App& app, const platform::TrayIconEvent& event);

}  // namespace zefu_screenshot
