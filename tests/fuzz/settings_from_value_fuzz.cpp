// The reader of the page's parsed "settings" argument, over any JSON text; its failure texts reach
// the page, so they are checked against a model of their rules.
#include <algorithm>
#include <array>
#include <set>

#include <nlohmann/json.hpp>

#include "fuzz_support.h"
#include "src/app_settings.h"

using namespace zefu_screenshot;
using fuzz::require;
using nlohmann::json;

namespace {

constexpr std::array<const char*, 6> kDeclared = {
    "hotkey", "naming_mode", "prefix", "counter_reset", "show_notification", "save_path"};

bool is_boolean_field(std::string_view name) {
  return name == "show_notification";
}

bool fits(std::string_view name, const json& v) {
  return is_boolean_field(name) ? v.is_boolean() : v.is_string();
}

// What the reader must answer, derived from the rules alone: either "accept" or the expected
// start and end of the failure text (the middle describes the value found, in the reader's words).
struct Expected {
  bool accept = false;
  std::string starts;
  std::string ends;
};

Expected type_error(std::string_view name) {
  return {false, "invalid type: ",
          is_boolean_field(name) ? ", expected a boolean" : ", expected a string"};
}

Expected model(const json& v) {
  if (v.is_object()) {
    std::vector<std::string> keys;
    for (const auto& item : v.items())
      keys.push_back(item.key());
    std::sort(keys.begin(), keys.end());
    for (const std::string& key : keys) {
      bool known = std::find_if(kDeclared.begin(), kDeclared.end(),
                                [&](const char* n) { return key == n; }) != kDeclared.end();
      if (known && !fits(key, v.at(key)))
        return type_error(key);
    }
    for (const char* name : kDeclared) {
      if (!v.contains(name))
        return {false, std::string("missing field `") + name + "`", ""};
    }
    return {true, "", ""};
  }
  if (v.is_array()) {
    std::size_t n = v.size();
    for (std::size_t i = 0; i < std::min<std::size_t>(n, 6); ++i) {
      if (!fits(kDeclared[i], v[i]))
        return type_error(kDeclared[i]);
    }
    std::string length = "invalid length " + std::to_string(n) + ", expected ";
    if (n < 6)
      return {false, length + "struct AppSettings with 6 elements", ""};
    if (n > 6)
      return {false, length + "fewer elements in array", ""};
    return {true, "", ""};
  }
  return {false, "invalid type: ", ", expected struct AppSettings"};
}

// Whether any key of the outermost object appears twice in the text.
bool repeats_a_top_level_key(std::string_view text) {
  std::set<std::string> seen;
  bool repeated = false;
  json::parser_callback_t note = [&](int depth, json::parse_event_t event, json& parsed) {
    if (event == json::parse_event_t::key && depth == 1) {
      repeated |= !seen.insert(parsed.get<std::string>()).second;
    }
    return true;
  };
  (void)json::parse(text, note, /*allow_exceptions=*/false);
  return repeated;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text = fuzz::as_text(data, size);
  json value = json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded())
    return 0;

  std::expected<AppSettings, std::string> read = std::unexpected("not run");
  try {
    read = settings_from_value(value);
  } catch (...) {
    require(false, "the reader never throws");
  }

  Expected expected = model(value);
  require(read.has_value() == expected.accept, "accepts exactly what the rules accept");
  if (!read) {
    const std::string& error = read.error();
    require(error.starts_with(expected.starts) && error.ends_with(expected.ends) &&
                error.size() >= expected.starts.size() + expected.ends.size(),
            "the failure text has its binding form");
    require(error.find('\n') == std::string::npos, "the failure text is one line");
  } else {
    std::expected<std::string, std::string> written = settings_to_json(*read);
    require(written.has_value(), "an accepted record can be written");
    std::expected<AppSettings, std::string> again = settings_from_json(*written);
    require(again.has_value() && *again == *read, "an accepted record round-trips");
    require(settings_from_value(json::parse(*written)) == *read,
            "the written form reads back equal as a value");
  }

  // The text reader sees the same value when nothing tells them apart: no repeated key, no
  // byte-order mark (the JSON library skips one), no NUL (the JSON library stops at one).
  if (!text.starts_with("\xEF\xBB\xBF") && text.find('\0') == std::string_view::npos &&
      !repeats_a_top_level_key(text)) {
    std::expected<AppSettings, std::string> strict = settings_from_json(text);
    require(strict.has_value() == read.has_value(), "both readers accept or both reject");
    if (strict)
      require(*strict == *read, "both readers give the same record");
  }
  return 0;
}
