#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace zefu_screenshot {

enum class Modifier : std::uint8_t { kAlt = 1, kControl = 2, kShift = 4, kSuper = 8 };

class Modifiers {
 public:
  constexpr Modifiers() = default;
  constexpr Modifiers(std::initializer_list<Modifier> list) {
    for (Modifier m : list)
      add(m);
  }
  constexpr void add(Modifier m) { bits_ |= static_cast<std::uint8_t>(m); }
  constexpr bool has(Modifier m) const { return (bits_ & static_cast<std::uint8_t>(m)) != 0; }
  constexpr bool empty() const { return bits_ == 0; }
  constexpr std::uint8_t bits() const { return bits_; }
  constexpr bool operator==(const Modifiers&) const = default;

 private:
  std::uint8_t bits_ = 0;
};

// The keys a hot key can name, by their W3C UI Events code values.
// One line per group of keys reads better than one line per key.
// clang-format off
enum class Key : std::uint8_t {
  kDigit0, kDigit1, kDigit2, kDigit3, kDigit4, kDigit5, kDigit6, kDigit7, kDigit8, kDigit9,
  kKeyA, kKeyB, kKeyC, kKeyD, kKeyE, kKeyF, kKeyG, kKeyH, kKeyI, kKeyJ, kKeyK, kKeyL, kKeyM,
  kKeyN, kKeyO, kKeyP, kKeyQ, kKeyR, kKeyS, kKeyT, kKeyU, kKeyV, kKeyW, kKeyX, kKeyY, kKeyZ,
  kF1, kF2, kF3, kF4, kF5, kF6, kF7, kF8, kF9, kF10, kF11, kF12,
  kTab, kEscape, kSpace, kEnter, kPrintScreen,
};
// clang-format on

// "KeyS", "Digit1", "F5", "PrintScreen", ...
std::string_view key_code(Key key);

struct HotkeyCombo {
  Modifiers modifiers;
  Key key;
  bool operator==(const HotkeyCombo&) const = default;
};

// "Control+Alt+Shift+Super+KeyS" with only the modifiers held, for messages.
std::string describe(const HotkeyCombo& combo);

}  // namespace zefu_screenshot
