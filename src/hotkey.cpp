/*
 * Turns hot-key text such as "Ctrl+Shift+A" into modifiers and one key. hotkey_tokens normalises
 * the pieces, and parse_hotkey looks each up first among the modifier words, then through
 * key_word. The word tables hold upper case because the tokens arrive upper-cased.
 */
#include "src/hotkey.h"

#include <array>
#include <utility>

#include "src/unicode_text.h"

namespace zefu_screenshot {
namespace {

constexpr std::pair<std::string_view, Modifier> kModifierWords[] = {
    {"ALT", Modifier::kAlt},         {"OPTION", Modifier::kAlt},  {"CTRL", Modifier::kControl},
    {"CONTROL", Modifier::kControl}, {"SHIFT", Modifier::kShift}, {"WIN", Modifier::kSuper},
    {"CMD", Modifier::kSuper},       {"META", Modifier::kSuper},  {"SUPER", Modifier::kSuper},
};

constexpr std::pair<std::string_view, Key> kKeyWords[] = {
    {"TAB", Key::kTab},
    {"ESC", Key::kEscape},
    {"ESCAPE", Key::kEscape},
    {"SPACE", Key::kSpace},
    {"ENTER", Key::kEnter},
    {"PRINT", Key::kPrintScreen},
    {"PRINTSCREEN", Key::kPrintScreen},
};

// Relies on the enumerators of each run (digits, letters, F keys) being consecutive: "C" is kKeyA
// + 2.
Key offset(Key first, int by) {
  return static_cast<Key>(static_cast<int>(first) + by);
}

std::optional<Key> key_word(std::string_view token) {
  if (token.empty())
    return std::nullopt;
  if (token.size() == 1) {
    char c = token[0];
    if (c >= '0' && c <= '9')
      return offset(Key::kDigit0, c - '0');
    if (c >= 'A' && c <= 'Z')
      return offset(Key::kKeyA, c - 'A');
    return std::nullopt;
  }
  // A lone "F" was taken as a letter above. "F12" gives 12 and so kF1 + 11; "F13" names no key.
  if (token.size() <= 3 && token[0] == 'F') {
    int number = 0;
    for (char c : token.substr(1)) {
      if (c < '0' || c > '9')
        return std::nullopt;
      number = number * 10 + (c - '0');
    }
    // "F01" is not a key name.
    if (token[1] != '0' && number >= 1 && number <= 12)
      return offset(Key::kF1, number - 1);
    return std::nullopt;
  }
  for (const auto& [word, key] : kKeyWords) {
    if (word == token)
      return key;
  }
  return std::nullopt;
}

}  // namespace

std::vector<std::string> hotkey_tokens(std::string_view text) {
  std::vector<std::string> tokens;
  for (;;) {
    std::size_t plus = text.find('+');
    // Without a further "+", plus is npos and substr takes the rest. "ctrl++a" gives "CTRL", ""
    // and "A"; empty text gives one empty token.
    tokens.push_back(to_upper(trim_white_space(text.substr(0, plus))));
    if (plus == std::string_view::npos)
      break;
    text.remove_prefix(plus + 1);
  }
  return tokens;
}

std::optional<HotkeyCombo> parse_hotkey(std::string_view text) {
  Modifiers modifiers;
  std::optional<Key> key;
  for (const std::string& token : hotkey_tokens(text)) {
    bool is_modifier = false;
    for (const auto& [word, modifier] : kModifierWords) {
      if (word == token) {
        modifiers.add(modifier);
        is_modifier = true;
        break;
      }
    }
    if (is_modifier)
      continue;
    // Assigned only on a match, so an unknown or empty token keeps the key found earlier.
    if (auto named = key_word(token))
      key = named;
  }
  if (!key)
    return std::nullopt;
  return HotkeyCombo{modifiers, *key};
}

}  // namespace zefu_screenshot
