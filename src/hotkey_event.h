#pragma once

#include "platform/app.h"
#include "platform/global_hotkeys.h"

namespace zefu_screenshot {

// The key handler of the global hot-key service: a press of any registered combination
// captures; a release does nothing. A capture error goes to standard error.
void handle_hotkey_event(platform::App& app, const platform::HotkeyEvent& event);

}  // namespace zefu_screenshot
