/*
 * Turns a key combination into text: the key's name comes from a table indexed by its enum value,
 * after the names of the modifiers held.
 */
#include "base/hotkey_combo.h"

#include <array>
#include <utility>

namespace zefu_screenshot {
namespace {

// Must keep the order of Key, as the value is the index: kKeyA is 10 and finds "KeyA". A name
// inserted elsewhere would shift those after it.
constexpr std::array<std::string_view, 53> kKeyCodes = {
    "Digit0", "Digit1", "Digit2", "Digit3", "Digit4", "Digit5", "Digit6", "Digit7",      "Digit8",
    "Digit9", "KeyA",   "KeyB",   "KeyC",   "KeyD",   "KeyE",   "KeyF",   "KeyG",        "KeyH",
    "KeyI",   "KeyJ",   "KeyK",   "KeyL",   "KeyM",   "KeyN",   "KeyO",   "KeyP",        "KeyQ",
    "KeyR",   "KeyS",   "KeyT",   "KeyU",   "KeyV",   "KeyW",   "KeyX",   "KeyY",        "KeyZ",
    "F1",     "F2",     "F3",     "F4",     "F5",     "F6",     "F7",     "F8",          "F9",
    "F10",    "F11",    "F12",    "Tab",    "Escape", "Space",  "Enter",  "PrintScreen",
};

}  // namespace

std::string_view key_code(Key key) {
  return kKeyCodes[static_cast<std::size_t>(key)];
}

std::string describe(const HotkeyCombo& combo) {
  std::string text;
  // This list, not the bit values, sets the order: kShift, kSuper and kKeyS give
  // "Shift+Super+KeyS" however they were added.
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

}  // namespace zefu_screenshot
