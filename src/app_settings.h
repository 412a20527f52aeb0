#pragma once

#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace zefu_screenshot {

// The user's choices. Field order is the key order of the JSON object and the element order of
// the array form. Nothing is validated or normalised: the users of a field compare bytes.
struct AppSettings {
  std::string hotkey;
  std::string naming_mode;
  std::string prefix;
  std::string counter_reset;
  bool show_notification = true;
  std::string save_path;

  bool operator==(const AppSettings&) const = default;
};

AppSettings default_settings();

// Compact JSON, keys in field order, non-ASCII as UTF-8. Fails only for text that is not UTF-8,
// which no reader of this program lets through.
std::expected<std::string, std::string> settings_to_json(const AppSettings& settings);

// The strict reader of the settings file: exactly one JSON value with JSON white space around it,
// an object (no repeated field key, unknown keys skipped, all six required) or a six-element
// array; no conversion of types.
std::expected<AppSettings, std::string> settings_from_json(std::string_view text);

// The reader of an already parsed value (the page's argument). Its failure texts reach the page.
std::expected<AppSettings, std::string> settings_from_value(const nlohmann::json& value);

// The reader of a JSON string argument, with the wording of settings_from_value's errors.
std::expected<std::string, std::string> text_from_value(const nlohmann::json& value);

}  // namespace zefu_screenshot
