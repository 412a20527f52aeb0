#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/global_hotkeys.h"

namespace zefu_screenshot::platform::testing {

// Records what the system was asked for; what is registered is the interface's registered().
class FakeHotkeys : public GlobalHotkeys {
 public:
  // Every request that reached the system, in order: "unregister_all", "register Alt+Shift+KeyS".
  std::vector<std::string> calls;
  std::optional<std::string> refusal;       // every registration fails with this text
  std::vector<HotkeyCombo> held_elsewhere;  // refused as another program's
  std::optional<std::string> unregister_failure;

 protected:
  std::expected<void, std::string> register_hotkey_impl(const HotkeyCombo& combo) override;
  std::expected<void, std::string> unregister_all_impl() override;
};

}  // namespace zefu_screenshot::platform::testing
