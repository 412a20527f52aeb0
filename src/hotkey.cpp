#include "src/hotkey.h"

#include <array>
#include <utility>

#include "src/unicode_text.h"

namespace zefu_screenshot {
namespace {

constexpr std::array<std::string_view, 53> kKeyCodes = {
    "Digit0", "Digit1", "Digit2", "Digit3", "Digit4", "Digit5", "Digit6", "Digit7",      "Digit8",
    "Digit9", "KeyA",   "KeyB",   "KeyC",   "KeyD",   "KeyE",   "KeyF",   "KeyG",        "KeyH",
    "KeyI",   "KeyJ",   "KeyK",   "KeyL",   "KeyM",   "KeyN",   "KeyO",   "KeyP",        "KeyQ",
    "KeyR",   "KeyS",   "KeyT",   "KeyU",   "KeyV",   "KeyW",   "KeyX",   "KeyY",        "KeyZ",
    "F1",     "F2",     "F3",     "F4",     "F5",     "F6",     "F7",     "F8",          "F9",
    "F10",    "F11",    "F12",    "Tab",    "Escape", "Space",  "Enter",  "PrintScreen",
};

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

Key offset(Key first, int by) {
  return static_cast<Key>(static_cast<int>(first) + by);
}

std::optional<Key> key_word(std::string_view token) {
  if (token.size() == 1) {
    char c = token[0];
    if (c >= '0' && c <= '9')
      return offset(Key::kDigit0, c - '0');
    if (c >= 'A' && c <= 'Z')
      return offset(Key::kKeyA, c - 'A');
    return std::nullopt;
  }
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

std::string_view key_code(Key key) {
  return kKeyCodes[static_cast<std::size_t>(key)];
}

std::string describe(const HotkeyCombo& combo) {
  std::string text;
  const std::pair<Modifier, std::string_view> order[] = {{Modifier::kControl, "Control"},
                                                         {Modifier::kAlt, "Alt"},
                                                         {Modifier::kShift, "Shift"},
                                                         {Modifier::kSuper, "Super"}};
  for (const auto& [modifier, name] : order) {
    if (combo.modifiers.has(modifier)) {
      text += name;
      text += '+';
    }
  }
  text += key_code(combo.key);
  return text;
}

std::vector<std::string> hotkey_tokens(std::string_view text) {
  std::vector<std::string> tokens;
  for (;;) {
    std::size_t plus = text.find('+');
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
    if (auto named = key_word(token))
      key = named;
  }
  if (!key)
    return std::nullopt;
  return HotkeyCombo{modifiers, *key};
}

}  // namespace zefu_screenshot
