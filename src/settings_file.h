#pragma once

#include "src/app_settings.h"

namespace zefu_screenshot {

inline constexpr const char* kSettingsFileName = "settings.json";

// The settings file's record, or the defaults when there is no data folder or the file is
// missing, unreadable, not UTF-8 or breaks any rule of the strict reader. Never writes.
AppSettings load_settings();

// Replaces the settings file with the record; every file error is ignored. Without a data folder
// nothing is written.
void write_settings_file(const AppSettings& settings);

}  // namespace zefu_screenshot
