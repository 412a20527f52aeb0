/*
 * Answers hot-key requests from preset failures instead of asking the system. Each request is
 * logged before a failure is considered, so refused ones appear in calls too, and a general
 * refusal wins over a combination held elsewhere.
 */
#include "platform/testing/fake_hotkeys.h"

#include <algorithm>

namespace zefu_screenshot::platform::testing {

std::expected<void, std::string> FakeHotkeys::register_hotkey_impl(const HotkeyCombo& combo) {
  calls.push_back("register " + describe(combo));
  if (refusal)
    return std::unexpected(*refusal);
  if (std::ranges::find(held_elsewhere, combo) != held_elsewhere.end())
    return std::unexpected(describe(combo) + " is held by another program");
  return {};
}

std::expected<void, std::string> FakeHotkeys::unregister_all_impl() {
  calls.push_back("unregister_all");
  if (unregister_failure)
    return std::unexpected(*unregister_failure);
  return {};
}

}  // namespace zefu_screenshot::platform::testing
