#pragma once

#include <filesystem>
#include <optional>

namespace zefu_screenshot {

inline constexpr const char* kDataFolderName = "ZEFU截图";

// The folder of the settings and counter files, computed afresh at each call: $APPDATA (an empty
// value is the relative folder), else $XDG_CONFIG_HOME when absolute, else $HOME/.config, each
// joined with "ZEFU截图". None when no usable variable is set, or its value is not UTF-8.
std::optional<std::filesystem::path> data_folder();

}  // namespace zefu_screenshot
