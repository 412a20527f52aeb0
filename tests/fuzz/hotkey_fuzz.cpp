// The hot-key tokenizer and parser over any text, against the table of key and modifier words.
#include <algorithm>
#include <array>
#include <map>

#include "fuzz_support.h"
#include "src/hotkey.h"

using namespace zefu_screenshot;
using fuzz::require;

namespace {

// Token → the key's code value, written out from the table of accepted words.
const std::map<std::string, std::string>& key_words() {
  static const auto* table = [] {
    auto* words = new std::map<std::string, std::string>;
    for (char c = '0'; c <= '9'; ++c)
      (*words)[std::string(1, c)] = std::string("Digit") + c;
    for (char c = 'A'; c <= 'Z'; ++c)
      (*words)[std::string(1, c)] = std::string("Key") + c;
    for (int n = 1; n <= 12; ++n)
      (*words)["F" + std::to_string(n)] = "F" + std::to_string(n);
    (*words)["TAB"] = "Tab";
    (*words)["ESC"] = (*words)["ESCAPE"] = "Escape";
    (*words)["SPACE"] = "Space";
    (*words)["ENTER"] = "Enter";
    (*words)["PRINT"] = (*words)["PRINTSCREEN"] = "PrintScreen";
    return words;
  }();
  return *table;
}

std::optional<Modifier> modifier_word(const std::string& token) {
  static const std::map<std::string, Modifier> words = {
      {"ALT", Modifier::kAlt},         {"OPTION", Modifier::kAlt},  {"CTRL", Modifier::kControl},
      {"CONTROL", Modifier::kControl}, {"SHIFT", Modifier::kShift}, {"WIN", Modifier::kSuper},
      {"CMD", Modifier::kSuper},       {"META", Modifier::kSuper},  {"SUPER", Modifier::kSuper}};
  auto found = words.find(token);
  if (found == words.end())
    return std::nullopt;
  return found->second;
}

// A key word for the key that parses back to it: "KeyS" → "s", "Digit1" → "1", else the code.
std::string word_for(std::string_view code) {
  if (code.starts_with("Key"))
    return std::string(1, static_cast<char>(code[3] - 'A' + 'a'));
  if (code.starts_with("Digit"))
    return std::string(code.substr(5));
  return std::string(code);
}

// ASCII-only pieces have an obvious token: trimmed of ASCII blanks, upper-cased.
std::optional<std::string> ascii_token(std::string_view piece) {
  std::string token;
  for (char c : piece) {
    if (static_cast<unsigned char>(c) >= 0x80)
      return std::nullopt;
    token.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
  }
  auto blank = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  while (!token.empty() && blank(token.back()))
    token.pop_back();
  std::size_t start = 0;
  while (start < token.size() && blank(token[start]))
    ++start;
  return token.substr(start);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text = fuzz::as_text(data, size);
  std::vector<std::string> tokens = hotkey_tokens(text);
  require(tokens.size() == static_cast<std::size_t>(std::count(text.begin(), text.end(), '+')) + 1,
          "one token more than there are plus signs");
  std::string_view rest = text;
  for (const std::string& token : tokens) {
    std::size_t plus = rest.find('+');
    if (auto expected = ascii_token(rest.substr(0, plus))) {
      require(token == *expected, "an ASCII piece becomes its trimmed upper-case form");
    }
    rest.remove_prefix(plus == std::string_view::npos ? rest.size() : plus + 1);
  }

  // What the table says the tokens mean: every modifier word counts, the last key word wins.
  Modifiers modifiers;
  std::optional<std::string> code;
  for (const std::string& token : tokens) {
    if (auto modifier = modifier_word(token)) {
      modifiers.add(*modifier);
    } else if (auto key = key_words().find(token); key != key_words().end()) {
      code = key->second;
    }
  }

  std::optional<HotkeyCombo> combo = parse_hotkey(text);
  require(combo.has_value() == code.has_value(), "parses exactly when a key word is present");
  if (!combo)
    return 0;
  require(combo->modifiers == modifiers, "the modifiers are those named");
  require(key_code(combo->key) == *code, "the key is the last key word's table entry");

  // Written back in other spellings, the combination parses to itself.
  std::string again;
  if (modifiers.has(Modifier::kControl))
    again += " ctrl +";
  if (modifiers.has(Modifier::kAlt))
    again += "Option+";
  if (modifiers.has(Modifier::kShift))
    again += "SHIFT\t+";
  if (modifiers.has(Modifier::kSuper))
    again += "Meta+";
  again += word_for(key_code(combo->key));
  require(parse_hotkey(again) == combo, "the combination written as words parses back");
  require(parse_hotkey("+" + describe(*combo) + "+" + word_for(key_code(combo->key))) == combo,
          "the description's modifiers parse back");
  return 0;
}
