#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "base/hotkey_combo.h"

namespace zefu_screenshot::platform {

enum class HotkeyState { kPressed, kReleased };

struct HotkeyEvent {
  HotkeyCombo combo;
  std::uint32_t id = 0;  // the service's own identifier of the registration
  HotkeyState state = HotkeyState::kPressed;
};

// System-wide hot keys. Presses are reported on the main thread, one per physical press; the
// release of each press follows afterwards (from whatever thread the service uses).
class GlobalHotkeys {
 public:
  virtual ~GlobalHotkeys() = default;

  // A combination that is registered already stays registered: success, nothing asked of the
  // system. A refusal (another client holds the combination) is an error text naming it.
  std::expected<void, std::string> register_hotkey(const HotkeyCombo& combo);
  // Afterwards nothing counts as registered, also when releasing a grab reported an error.
  std::expected<void, std::string> unregister_all();
  const std::vector<HotkeyCombo>& registered() const { return registered_; }

 protected:
  virtual std::expected<void, std::string> register_hotkey_impl(const HotkeyCombo& combo) = 0;
  virtual std::expected<void, std::string> unregister_all_impl() = 0;

 private:
  std::vector<HotkeyCombo> registered_;
};

}  // namespace zefu_screenshot::platform
