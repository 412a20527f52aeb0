#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/hotkey_combo.h"

namespace zefu_screenshot {

// The text split at every "+", each piece trimmed of Unicode white space and upper-cased.
std::vector<std::string> hotkey_tokens(std::string_view text);

// None when the text names no key. Unknown tokens are skipped; the last key word wins.
std::optional<HotkeyCombo> parse_hotkey(std::string_view text);

}  // namespace zefu_screenshot
