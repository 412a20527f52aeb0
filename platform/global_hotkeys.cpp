/*
 * Keeps a list of registered combinations in front of the platform's own calls and answers repeats
 * from it.
 */
#include "platform/global_hotkeys.h"

#include <algorithm>

namespace zefu_screenshot::platform {

std::expected<void, std::string> GlobalHotkeys::register_hotkey(const HotkeyCombo& combo) {
  if (std::ranges::find(registered_, combo) != registered_.end())
    return {};
  auto registered = register_hotkey_impl(combo);
  // A refused combination stays off the list, so a later attempt asks again.
  if (registered)
    registered_.push_back(combo);
  return registered;
}

std::expected<void, std::string> GlobalHotkeys::unregister_all() {
  registered_.clear();
  return unregister_all_impl();
}

}  // namespace zefu_screenshot::platform
