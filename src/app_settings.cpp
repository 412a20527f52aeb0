/*
 * Turns settings into JSON text and reads them back from text or from an already parsed value,
 * with one table fixing field names, order and types. Both readers accept an object keyed by name
 * or an array in table order, and require each field with its exact JSON type; unknown object keys
 * are ignored. Text goes through a streaming reader that fills the settings as the parser reports
 * events, while a parsed value is walked directly. A field's table index links the steps:
 * field_index finds it, store writes through it, and the seen arrays mark it. Faults come back as
 * text.
 */
#include "src/app_settings.h"

#include <array>
#include <optional>
#include <variant>

#include <nlohmann/json.hpp>

namespace zefu_screenshot {
namespace {

using nlohmann::json;

// The one list of the fields, in their order: the JSON object's key order and the array form's
// element order.
struct Field {
  std::string_view name;
  // The alternative held here also decides which JSON type the field accepts, see is_flag.
  std::variant<std::string AppSettings::*, bool AppSettings::*> member;
};

// The messages of too_short and too_many spell out the number 6, so they must change together with
// this list.
constexpr std::array kFields = {
    Field{"hotkey", &AppSettings::hotkey},
    Field{"naming_mode", &AppSettings::naming_mode},
    Field{"prefix", &AppSettings::prefix},
    Field{"counter_reset", &AppSettings::counter_reset},
    Field{"show_notification", &AppSettings::show_notification},
    Field{"save_path", &AppSettings::save_path},
};
constexpr std::size_t kFieldCount = kFields.size();

// Matches the exact spelling, case included; no value means the key is unknown, which callers skip
// rather than reject.
std::optional<std::size_t> field_index(std::string_view key) {
  for (std::size_t i = 0; i < kFieldCount; ++i) {
    if (kFields[i].name == key)
      return i;
  }
  return std::nullopt;
}

bool is_flag(std::size_t index) {
  return std::holds_alternative<bool AppSettings::*>(kFields[index].member);
}

std::string expected_for(std::size_t index) {
  return is_flag(index) ? "a boolean" : "a string";
}

std::string invalid_type(const std::string& found, const std::string& expected) {
  return "invalid type: " + found + ", expected " + expected;
}

std::string missing_field(std::size_t index) {
  return "missing field `" + std::string(kFields[index].name) + "`";
}

std::string too_short(std::size_t found) {
  return "invalid length " + std::to_string(found) +
         ", expected struct AppSettings with 6 elements";
}

std::string describe_float(double value) {
  return "floating point `" + json(value).dump() + "`";
}
std::string describe_integer(const std::string& digits) {
  return "integer `" + digits + "`";
}
std::string describe_boolean(bool value) {
  return std::string("boolean `") + (value ? "true" : "false") + "`";
}
std::string describe_string(const std::string& text) {
  // The dump adds the quotes and escapes. The replace handler substitutes invalid UTF-8, where the
  // default one would throw while a fault is being described.
  return "string " + json(text).dump(-1, ' ', false, json::error_handler_t::replace);
}

// What the reader found where it wanted something else, in one consistent wording.
std::string describe(const json& value) {
  switch (value.type()) {
    case json::value_t::null:
      return "null";
    case json::value_t::boolean:
      return describe_boolean(value.get<bool>());
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
      return describe_integer(value.dump());
    case json::value_t::number_float:
      return describe_float(value.get<double>());
    case json::value_t::string:
      return describe_string(value.get_ref<const std::string&>());
    case json::value_t::object:
      return "map";
    case json::value_t::array:
      return "sequence";
    default:
      return "binary data";
  }
}

// Stores one element or member value into field `index`, or says why it cannot.
std::expected<void, std::string> store(AppSettings& settings, std::size_t index,
                                       const json& value) {
  // Checked first because get_to throws on a wrong type. Nothing is converted: 1 for
  // show_notification yields "invalid type: integer `1`, expected a boolean".
  bool fits = is_flag(index) ? value.is_boolean() : value.is_string();
  if (!fits)
    return std::unexpected(invalid_type(describe(value), expected_for(index)));
  std::visit([&](auto member) { value.get_to(settings.*member); }, kFields[index].member);
  return {};
}

// Streaming reader: sees every key as written, so a repeated field key fails at once, and stops
// at the first fault without building anything it does not need.
class StrictSettingsReader {
 public:
  // NOLINTBEGIN(readability-identifier-naming): the names nlohmann::json's SAX reader expects.
  using number_integer_t = json::number_integer_t;
  using number_unsigned_t = json::number_unsigned_t;
  using number_float_t = json::number_float_t;
  using string_t = json::string_t;
  using binary_t = json::binary_t;
  // NOLINTEND(readability-identifier-naming)

  std::optional<AppSettings> result;
  // The first fault found. A callback that returns false makes the parser stop.
  std::string error;

  bool null() {
    return scalar([] { return json(nullptr); });
  }
  bool boolean(bool v) {
    return scalar([v] { return json(v); });
  }
  bool number_integer(number_integer_t v) {
    return scalar([v] { return json(v); });
  }
  bool number_unsigned(number_unsigned_t v) {
    return scalar([v] { return json(v); });
  }
  bool number_float(number_float_t v, const string_t&) {
    return scalar([v] { return json(v); });
  }
  bool string(string_t& v) {
    return scalar([&v] { return json(std::move(v)); });
  }
  bool binary(binary_t&) { return fail("binary data is not JSON"); }

  bool start_object(std::size_t) { return container_start(Kind::kObject); }
  bool start_array(std::size_t) { return container_start(Kind::kArray); }
  bool end_object() { return container_end(); }
  bool end_array() { return container_end(); }

  bool key(string_t& k) {
    // Only keys of the top-level object name fields; those inside a skipped value do not count.
    if (skip_depth_ > 0 || depth_ != 1)
      return true;
    pending_ = field_index(k);
    // A field is marked as seen once its value is stored, so a second "prefix" fails at the key,
    // before its value is read. Repeated unknown keys pass.
    if (pending_ && seen_[*pending_])
      return fail("duplicate field `" + k + "`");
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) {
    if (error.empty())
      error = e.what();
    return false;
  }

 private:
  enum class Kind { kObject, kArray };

  bool fail(std::string message) {
    error = std::move(message);
    return false;
  }

  // The field that the next value at depth 1 goes to, if any.
  std::optional<std::size_t> target() {
    // Taking the pending field also clears it, so one key serves one value. It is empty after an
    // unknown key.
    if (kind_ == Kind::kObject)
      return std::exchange(pending_, std::nullopt);
    // Counted before the range check, so that too_many can name the extra element: the seventh has
    // index 6 and is reported as "trailing element 7".
    std::size_t index = elements_++;
    if (index >= kFieldCount)
      return kFieldCount;  // marks the element that is one too many
    return index;
  }

  // Takes a maker instead of a value, so no json is built for values that are skipped. A lone
  // value at the top, such as 5, fails here because the settings must be an object or an array.
  template <class MakeValue>
  bool scalar(MakeValue make) {
    if (skip_depth_ > 0)
      return true;
    if (depth_ == 0) {
      return fail(invalid_type(describe(make()), "struct AppSettings"));
    }
    if (depth_ > 1)
      return true;
    std::optional<std::size_t> index = target();
    if (!index)
      return true;  // value of an unknown key
    if (*index == kFieldCount)
      return fail(too_many());
    if (auto stored = store(settings_, *index, make()); !stored)
      return fail(std::move(stored.error()));
    seen_[*index] = true;
    return true;
  }

  bool container_start(Kind kind) {
    // Nested containers only move the counter. For an unknown key with the value {"a": [1]} it
    // goes 1, 2, 1, 0, and reading resumes at the next top-level key.
    if (skip_depth_ > 0) {
      ++skip_depth_;
      return true;
    }
    if (depth_ == 0) {
      kind_ = kind;
      depth_ = 1;
      return true;
    }
    std::optional<std::size_t> index = target();
    if (!index) {
      skip_depth_ = 1;  // an unknown key's value, skipped whole
      return true;
    }
    if (*index == kFieldCount)
      return fail(too_many());
    // A known field holds a string or a boolean, so a container in its place is a type fault.
    return fail(invalid_type(kind == Kind::kObject ? "map" : "sequence", expected_for(*index)));
  }

  bool container_end() {
    if (skip_depth_ > 0) {
      --skip_depth_;
      return true;
    }
    depth_ = 0;
    // Completeness can be judged only at the closing bracket. An array with 4 elements reports
    // length 4; an object reports the first missing field in table order, whatever the order of
    // its keys.
    if (kind_ == Kind::kArray) {
      if (elements_ < kFieldCount)
        return fail(too_short(elements_));
    } else {
      for (std::size_t i = 0; i < kFieldCount; ++i) {
        if (!seen_[i])
          return fail(missing_field(i));
      }
    }
    result = settings_;
    return true;
  }

  std::string too_many() const {
    return "trailing element " + std::to_string(elements_) +
           " in array, expected struct AppSettings with 6 elements";
  }

  AppSettings settings_;
  std::array<bool, kFieldCount> seen_{};
  std::optional<std::size_t> pending_;
  Kind kind_ = Kind::kObject;
  // 1 inside the top-level object or array and 0 outside it; levels within a skipped value are
  // counted by skip_depth_ instead.
  int depth_ = 0;
  int skip_depth_ = 0;
  std::size_t elements_ = 0;
};

}  // namespace

AppSettings default_settings() {
  return AppSettings{
      .hotkey = "Alt+Shift+S",
      .naming_mode = "number",
      .prefix = "截图_",
      .counter_reset = "session",
      .show_notification = true,
      .save_path = "",
  };
}

std::expected<std::string, std::string> settings_to_json(const AppSettings& s) {
  // The ordered type keeps insertion order, so the keys come out in table order; plain json would
  // sort them.
  nlohmann::ordered_json object = nlohmann::ordered_json::object();
  for (const Field& field : kFields) {
    std::visit([&](auto member) { object[std::string(field.name)] = s.*member; }, field.member);
  }
  try {
    // dump throws on a string that is not valid UTF-8, which becomes an error result here.
    return object.dump();
  } catch (const json::exception& e) {
    return std::unexpected(std::string(e.what()));
  }
}

std::expected<AppSettings, std::string> settings_from_json(std::string_view text) {
  // The JSON library skips a leading byte-order mark; the settings file must not have one.
  if (text.starts_with("\xEF\xBB\xBF")) {
    return std::unexpected("byte-order mark before the JSON value");
  }
  // The JSON library reads a NUL byte as the end of the input; JSON never holds one raw.
  if (text.find('\0') != std::string_view::npos) {
    return std::unexpected("NUL byte in the JSON text");
  }
  StrictSettingsReader reader;
  bool ok = json::sax_parse(text.begin(), text.end(), &reader, json::input_format_t::json,
                            /*strict=*/true, /*ignore_comments=*/false);
  // Both are checked: text after the closing bracket is noticed only when result has already been
  // set, and then only ok tells of the fault.
  if (!ok || !reader.result) {
    return std::unexpected(reader.error.empty() ? "malformed settings" : reader.error);
  }
  return *reader.result;
}

std::expected<AppSettings, std::string> settings_from_value(const json& value) {
  AppSettings settings;
  if (value.is_object()) {
    std::array<bool, kFieldCount> seen{};
    // A parsed object iterates in ascending byte order of its keys.
    for (const auto& [key, member] : value.items()) {
      std::optional<std::size_t> index = field_index(key);
      if (!index)
        continue;
      // The first wrong type in key order ends the reading, so a bad counter_reset is reported
      // before a bad hotkey, and either before a missing field.
      if (auto stored = store(settings, *index, member); !stored)
        return std::unexpected(std::move(stored.error()));
      seen[*index] = true;
    }
    for (std::size_t i = 0; i < kFieldCount; ++i) {
      if (!seen[i])
        return std::unexpected(missing_field(i));
    }
    return settings;
  }
  if (value.is_array()) {
    for (std::size_t i = 0; i < kFieldCount; ++i) {
      // The length is checked element by element, so [1] fails on the type of its first element
      // and not on its length. An empty array reports length 0.
      if (i >= value.size())
        return std::unexpected(too_short(value.size()));
      if (auto stored = store(settings, i, value[i]); !stored)
        return std::unexpected(std::move(stored.error()));
    }
    // Reached only when the first six elements fit, so a type fault among them is reported ahead
    // of the excess.
    if (value.size() > kFieldCount) {
      return std::unexpected("invalid length " + std::to_string(value.size()) +
                             ", expected fewer elements in array");
    }
    return settings;
  }
  return std::unexpected(invalid_type(describe(value), "struct AppSettings"));
}

std::expected<std::string, std::string> text_from_value(const json& value) {
  if (!value.is_string())
    return std::unexpected(invalid_type(describe(value), "a string"));
  return value.get<std::string>();
}

}  // namespace zefu_screenshot
