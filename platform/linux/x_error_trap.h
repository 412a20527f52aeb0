#pragma once

#include <optional>
#include <string>

#include <X11/Xlib.h>

namespace zefu_screenshot::platform::linux_x11 {

// Catches the protocol errors of one display while it lives, instead of Xlib's default handler,
// which ends the process. Xlib's handler is process-wide, so errors of other displays are passed
// on to the handler that was there before. Main thread only; traps do not nest across displays.
class XErrorTrap {
 public:
  explicit XErrorTrap(Display* display);
  ~XErrorTrap();
  XErrorTrap(const XErrorTrap&) = delete;
  XErrorTrap& operator=(const XErrorTrap&) = delete;

  // Waits until the server has handled every request so far; the first error since the trap was
  // set (or since the last call), if any.
  std::optional<XErrorEvent> sync();
  // The server's name for an error code, e.g. "BadAccess (attempt to access private resource
  // denied)".
  static std::string error_text(Display* display, const XErrorEvent& error);

 private:
  static int handle(Display* display, XErrorEvent* error);

  Display* display_;
  XErrorHandler previous_ = nullptr;
  XErrorTrap* outer_;
  std::optional<XErrorEvent> first_;
};

}  // namespace zefu_screenshot::platform::linux_x11
