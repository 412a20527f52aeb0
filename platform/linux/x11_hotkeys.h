#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <string>

#include "platform/global_hotkeys.h"

namespace zefu_screenshot::platform::linux_x11 {

// Global hot keys grabbed on the X root window (with the CapsLock and NumLock variants), read
// from an X connection of its own that the GLib main loop watches. Presses are reported on the
// main thread, one per physical press; the release follows.
class X11Hotkeys : public GlobalHotkeys {
 public:
  using EventHandler = std::function<void(const HotkeyEvent&)>;
  // Fails when no X display can be opened.
  static std::expected<std::unique_ptr<X11Hotkeys>, std::string> open(EventHandler on_event);
};

}  // namespace zefu_screenshot::platform::linux_x11
