/*
 * Follows a hot-key text to a combination and back to names. hotkey_tokens cuts and normalises the
 * text, parse_hotkey turns such text into modifiers and one key or nothing, and key_code and
 * describe spell the result out.
 */
#include "src/hotkey.h"

#include <gtest/gtest.h>

namespace zefu_screenshot {
namespace {

using M = Modifier;

TEST(HotkeyTokensTest, SplitsAtEveryPlusTrimsAndUpperCases) {
  // Empty pieces are kept at this stage, so "" gives one empty token and "+" gives two. Trimming
  // covers the ideographic and no-break spaces, and upper-casing follows Unicode: dotless i
  // becomes I, long s becomes S, and sharp s grows into SS.
  const std::pair<std::string, std::vector<std::string>> cases[] = {
      {"Alt+Shift+S", {"ALT", "SHIFT", "S"}},
      {"", {""}},
      {"+", {"", ""}},
      {"Alt++S", {"ALT", "", "S"}},
      {" ctrl \t+\u3000s\u00a0", {"CTRL", "S"}},
      {"\u0131+\u017f+stra\u00dfe", {"I", "S", "STRASSE"}},
      {"\u00e9", {"\u00c9"}},
  };
  for (const auto& [text, tokens] : cases)
    EXPECT_EQ(hotkey_tokens(text), tokens) << text;
}

TEST(ParseHotkeyTest, TableOfTexts) {
  struct Case {
    std::string text;
    std::optional<HotkeyCombo> expected;
  };
  // Modifiers may stand anywhere and repeat without effect, and the last key wins: "A+B" is plain
  // B. An unknown token is skipped, so "Ctrl+Shift+Foo+S" still parses, but a text that yields no
  // key gives nullopt. Function keys match by exact spelling from F1 to F12, which rules out F0,
  // F01 and F13.
  const Case cases[] = {
      {"Alt+Shift+S", HotkeyCombo{{M::kAlt, M::kShift}, Key::kKeyS}},
      {" alt + shift + s ", HotkeyCombo{{M::kAlt, M::kShift}, Key::kKeyS}},
      {"s+SHIFT+alt", HotkeyCombo{{M::kAlt, M::kShift}, Key::kKeyS}},
      {"Ctrl+1", HotkeyCombo{{M::kControl}, Key::kDigit1}},
      {"Win+PrintScreen", HotkeyCombo{{M::kSuper}, Key::kPrintScreen}},
      {"Cmd+Print", HotkeyCombo{{M::kSuper}, Key::kPrintScreen}},
      {"Meta+Super+Tab", HotkeyCombo{{M::kSuper}, Key::kTab}},
      {"Option+Esc", HotkeyCombo{{M::kAlt}, Key::kEscape}},
      {"Control+Escape", HotkeyCombo{{M::kControl}, Key::kEscape}},
      {"Ctrl+Space", HotkeyCombo{{M::kControl}, Key::kSpace}},
      {"Shift+Enter", HotkeyCombo{{M::kShift}, Key::kEnter}},
      {"A+B", HotkeyCombo{{}, Key::kKeyB}},
      {"S", HotkeyCombo{{}, Key::kKeyS}},
      {"Shift+Shift+F5", HotkeyCombo{{M::kShift}, Key::kF5}},
      {"F12", HotkeyCombo{{}, Key::kF12}},
      {"Ctrl+Shift+Foo+S", HotkeyCombo{{M::kControl, M::kShift}, Key::kKeyS}},
      // Empty tokens (between two "+", before the first, after the last, only blanks) are skipped.
      {"Alt++S", HotkeyCombo{{M::kAlt}, Key::kKeyS}},
      {"Ctrl++A", HotkeyCombo{{M::kControl}, Key::kKeyA}},
      {"Ctrl+A+", HotkeyCombo{{M::kControl}, Key::kKeyA}},
      {"+Shift+F1", HotkeyCombo{{M::kShift}, Key::kF1}},
      {"Ctrl+ \t +A", HotkeyCombo{{M::kControl}, Key::kKeyA}},
      {"F+", HotkeyCombo{{}, Key::kKeyF}},
      {"\u0131+Ctrl", HotkeyCombo{{M::kControl}, Key::kKeyI}},
      {"Alt+\u017f", HotkeyCombo{{M::kAlt}, Key::kKeyS}},
      {"Ctrl+F13", std::nullopt},
      {"Ctrl+F0", std::nullopt},
      {"Ctrl+F01", std::nullopt},
      {"Ctrl+Alt", std::nullopt},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"Alt++", std::nullopt},
      {"++", std::nullopt},
      {"Ctrl+", std::nullopt},
      {"Ctrl+ArrowUp", std::nullopt},
      {"Alt+Shift+!", std::nullopt},
      {"Ctrl+Numpad1", std::nullopt},
      {"Ctrl+Delete", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parse_hotkey(c.text), c.expected) << c.text;
  }
}

TEST(ParseHotkeyTest, EveryKeyHasItsCodeName) {
  EXPECT_EQ(key_code(Key::kDigit0), "Digit0");
  EXPECT_EQ(key_code(Key::kKeyZ), "KeyZ");
  EXPECT_EQ(key_code(Key::kF10), "F10");
  EXPECT_EQ(key_code(Key::kPrintScreen), "PrintScreen");
  for (char c = 'A'; c <= 'Z'; ++c) {
    auto combo = parse_hotkey(std::string(1, c));
    // Stops the test before the dereference below if a letter does not parse.
    ASSERT_TRUE(combo);
    EXPECT_EQ(key_code(combo->key), std::string("Key") + c);
  }
  // append, not "f" + std::to_string(n): at -O3 g++ 12 warns of an overlapping copy inside that
  // operator+ (-Wrestrict) that cannot happen. Back to + once the compiler stops warning.
  for (int n = 1; n <= 12; ++n) {
    // The lower-case "f" also needs the upper-casing step: "f10" has to come back as "F10".
    auto combo = parse_hotkey(std::string("f").append(std::to_string(n)));
    ASSERT_TRUE(combo) << n;
    EXPECT_EQ(key_code(combo->key), std::string("F").append(std::to_string(n)));
  }
  // The modifiers come out in a fixed order, whatever order the text had, and "win" is written as
  // Super.
  EXPECT_EQ(describe(*parse_hotkey("shift+win+alt+ctrl+3")), "Control+Alt+Shift+Super+Digit3");
}

}  // namespace
}  // namespace zefu_screenshot
