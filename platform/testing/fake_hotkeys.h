#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/global_hotkeys.h"

namespace zefu_screenshot::platform::testing {

// Holds what is registered. Like a real grab, a combination that is held already is refused.
class FakeHotkeys : public GlobalHotkeys {
 public:
  std::expected<void, std::string> register_hotkey(const HotkeyCombo& combo) override;
  std::expected<void, std::string> unregister_all() override;

  std::vector<HotkeyCombo> registered;
  // Every call in order: "unregister_all", "register Alt+Shift+KeyS".
  std::vector<std::string> calls;
  std::optional<std::string> refusal;  // every registration fails with this text
  std::optional<std::string> unregister_failure;
};

}  // namespace zefu_screenshot::platform::testing
