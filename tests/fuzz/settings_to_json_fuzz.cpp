// The settings writer over records of any text, against the written form spelled out byte by
// byte: no white space, the fields in order, only the escapes JSON requires.
#include <array>

#include "fuzz_support.h"
#include "src/app_settings.h"

using namespace zefu_screenshot;
using fuzz::require;

namespace {

std::string escaped(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        if (byte < 0x20) {
          out += "\\u00";
          out += kHex[byte >> 4];
          out += kHex[byte & 15];
        } else {
          out += c;
        }
    }
  }
  return out + "\"";
}

// The input split at its first five 0xFF bytes (never part of UTF-8) into the five texts; the
// last byte, when there is one after them, gives the boolean.
AppSettings record_from(std::string_view input) {
  std::array<std::string, 5> texts;
  bool notification = true;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    std::size_t cut = input.find('\xFF');
    texts[i] = std::string(input.substr(0, cut));
    if (cut == std::string_view::npos) {
      input = {};
      break;
    }
    input.remove_prefix(cut + 1);
  }
  if (!input.empty())
    notification = (input.back() & 1) != 0;
  return AppSettings{texts[0], texts[1], texts[2], texts[3], notification, texts[4]};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  AppSettings record = record_from(fuzz::as_text(data, size));
  std::expected<std::string, std::string> written = std::unexpected("not run");
  try {
    written = settings_to_json(record);
  } catch (...) {
    require(false, "the writer never throws");
  }

  bool all_utf8 = true;
  for (const std::string* text : {&record.hotkey, &record.naming_mode, &record.prefix,
                                  &record.counter_reset, &record.save_path}) {
    all_utf8 = all_utf8 && fuzz::decode_utf8(*text).has_value();
  }
  require(written.has_value() == all_utf8, "the writer fails exactly for text that is not UTF-8");
  if (!written)
    return 0;

  std::string expected = "{\"hotkey\":" + escaped(record.hotkey) +
                         ",\"naming_mode\":" + escaped(record.naming_mode) +
                         ",\"prefix\":" + escaped(record.prefix) +
                         ",\"counter_reset\":" + escaped(record.counter_reset) +
                         ",\"show_notification\":" + (record.show_notification ? "true" : "false") +
                         ",\"save_path\":" + escaped(record.save_path) + "}";
  require(*written == expected, "the written form is exactly the compact form");
  std::expected<AppSettings, std::string> read = settings_from_json(*written);
  require(read.has_value() && *read == record, "the written form reads back equal");
  return 0;
}
