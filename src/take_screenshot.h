#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

#include "base/new_file.h"
#include "platform/app.h"
#include "src/app_settings.h"
#include "src/app_state.h"

namespace zefu_screenshot {

// "7.png", or the prefix then "7.png" when `naming_mode` is exactly "prefix".
std::string screenshot_file_name(std::uint32_t number, const AppSettings& settings);

// How many numbers a capture tries before it gives up on finding a free name.
inline constexpr std::uint32_t kFreeNameSearchLimit = 10000;

struct SavedScreenshot {
  std::filesystem::path path;
  std::string name;  // as screenshot_file_name gave it
  std::uint32_t number = 0;
};

// Encodes the picture once into a new file in the target's folder (unnamed where the file system
// allows it; `naming` lets a test take the other way), then publishes it under the first name not
// in use, from `first_number` on (wrapping after 4294967295). Never replaces a file; on failure
// nothing is left behind, and with an unnamed file not even when the process is killed.
std::expected<SavedScreenshot, std::string> save_under_free_name(
    platform::ImageEncoder& encoder, const platform::ImageView& image,
    const std::filesystem::path& folder, const AppSettings& settings, std::uint32_t first_number,
    std::uint32_t limit = kFreeNameSearchLimit,
    NewFile::Naming naming = NewFile::Naming::kUnnamedWherePossible);

// Captures the first screen into a PNG file in the save folder, named by the counter, advances
// the counter (and its file in the "permanent" mode) and returns the file's full path. Every
// failure leaves the counter and its file as they were. The counter lock is held throughout, so
// captures never overlap; the settings lock only while the settings are copied.
std::expected<std::string, std::string> take_screenshot(platform::App& app, AppState& state);

}  // namespace zefu_screenshot
