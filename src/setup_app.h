#pragma once

#include <expected>
#include <string>

#include "platform/app.h"

namespace zefu_screenshot {

// The setup step, run once when the window "main" exists: puts the icon and its menu in the
// tray, registers the hot key loaded at start-up (a refusal goes to standard error, a text
// without a key is skipped silently) and makes closing the window hide it. Fails only when the
// tray icon cannot be made; a missing icon image or window "main" is fatal.
std::expected<void, std::string> setup_app(platform::App& app, const std::string& hotkey_copy);

}  // namespace zefu_screenshot
