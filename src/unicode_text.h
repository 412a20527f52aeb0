#pragma once

#include <string>
#include <string_view>

namespace zefu_screenshot {

bool is_valid_utf8(std::string_view text);

// Removes characters of the Unicode White_Space property from both ends. A byte-order mark is
// not white space.
std::string_view trim_white_space(std::string_view text);

// Full Unicode upper-casing (root locale): "ß" becomes "SS", U+0131 "I", U+017F "S".
std::string to_upper(std::string_view text);

}  // namespace zefu_screenshot
