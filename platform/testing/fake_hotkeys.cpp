#include "platform/testing/fake_hotkeys.h"

#include <algorithm>

namespace zefu_screenshot::platform::testing {

std::expected<void, std::string> FakeHotkeys::register_hotkey(const HotkeyCombo& combo) {
  calls.push_back("register " + describe(combo));
  if (refusal)
    return std::unexpected(*refusal);
  if (std::ranges::find(registered, combo) != registered.end()) {
    return std::unexpected(describe(combo) + " is registered already");
  }
  registered.push_back(combo);
  return {};
}

std::expected<void, std::string> FakeHotkeys::unregister_all() {
  calls.push_back("unregister_all");
  if (unregister_failure)
    return std::unexpected(*unregister_failure);
  registered.clear();
  return {};
}

}  // namespace zefu_screenshot::platform::testing
