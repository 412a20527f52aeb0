// The strict reader of the settings file over any bytes.
#include <array>
#include <map>

#include <nlohmann/json.hpp>

#include "fuzz_support.h"
#include "src/app_settings.h"

using namespace zefu_screenshot;
using fuzz::require;
using nlohmann::json;

namespace {

// Used to look up the counts of written keys; other keys in the object are not checked.
constexpr std::array<std::string_view, 6> kFields = {
    "hotkey", "naming_mode", "prefix", "counter_reset", "show_notification", "save_path"};

// How often each key of the outermost object is written in the text.
std::map<std::string, int> top_level_keys(std::string_view text) {
  std::map<std::string, int> keys;
  // Keys are counted during parsing because the finished object keeps one entry per name. Depth 1
  // means the outermost object: in {"prefix":"a","x":{"prefix":"b"}} the inner key comes at depth
  // 2, so "prefix" counts once.
  json::parser_callback_t note = [&](int depth, json::parse_event_t event, json& parsed) {
    if (event == json::parse_event_t::key && depth == 1)
      ++keys[parsed.get<std::string>()];
    // Returning true keeps the element; this callback only observes.
    return true;
  };
  (void)json::parse(text, note, /*allow_exceptions=*/false);
  return keys;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text = fuzz::as_text(data, size);
  // Starts as a failure so that the variable exists outside the try block; the call replaces it.
  std::expected<AppSettings, std::string> read = std::unexpected("not run");
  try {
    read = settings_from_json(text);
  } catch (...) {
    require(false, "the reader never throws");
  }
  if (!read) {
    require(!read.error().empty(), "a rejection says why");
    return 0;
  }

  require(!text.starts_with("\xEF\xBB\xBF"), "accepted text has no byte-order mark");
  require(text.find('\0') == std::string_view::npos, "accepted text has no NUL byte");
  require(json::accept(text), "accepted text is JSON");
  // Reading the first and last characters needs non-empty text, which the JSON check above
  // ensures, as empty text is not JSON. Brackets are allowed beside braces because a record may
  // also be an array.
  for (char c : {text.front(), text.back()}) {
    require(c == '{' || c == '[' || c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '}' ||
                c == ']',
            "only JSON white space stands around the value");
  }

  // From here the record is written, read and written again; comparing both records and both texts
  // catches a field lost on either side.
  std::expected<std::string, std::string> written = settings_to_json(*read);
  require(written.has_value(), "an accepted record can be written");
  require(written->front() == '{' && written->back() == '}', "the written form is an object");
  std::expected<AppSettings, std::string> again = settings_from_json(*written);
  require(again.has_value(), "the written form reads back");
  require(*again == *read, "the written form reads back equal");
  require(settings_to_json(*again) == written, "writing is a fixed point");

  // This parse may throw on bad input, but the text has already passed the JSON check.
  json value = json::parse(text);
  require(value.is_object() || (value.is_array() && value.size() == 6),
          "an object or an array of six");
  // An array gives its fields by position, so there are no keys to count.
  if (value.is_object()) {
    std::map<std::string, int> keys = top_level_keys(text);
    for (std::string_view field : kFields) {
      auto found = keys.find(std::string(field));
      require(found != keys.end() && found->second == 1, "each field key is written once");
    }
  }
  // So the parsed value must give the same record.
  std::expected<AppSettings, std::string> from_value = settings_from_value(value);
  require(from_value.has_value() && *from_value == *read,
          "the reader of a parsed value agrees on accepted text");
  return 0;
}
