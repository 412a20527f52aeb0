/*
 * Points Xlib's process-wide error handler at a chain of live traps, linked from the innermost
 * outwards. An error goes to the nearest trap on its display, or else to the handler found before
 * the first trap. Traps must be destroyed in reverse order of creation, since each destructor puts
 * back the handler and chain head its constructor saw.
 */
#include "platform/linux/x_error_trap.h"

#include <utility>

namespace zefu_screenshot::platform::linux_x11 {
namespace {

XErrorTrap* g_innermost = nullptr;

}  // namespace

XErrorTrap::XErrorTrap(Display* display) : display_(display), outer_(g_innermost) {
  // Requests made before the trap must not report into it.
  XSync(display_, False);
  previous_ = XSetErrorHandler(&XErrorTrap::handle);
  g_innermost = this;
}

XErrorTrap::~XErrorTrap() {
  // Errors of requests still in flight must arrive while this trap is installed, or the previous
  // handler would get them.
  XSync(display_, False);
  XSetErrorHandler(previous_);
  g_innermost = outer_;
}

std::optional<XErrorEvent> XErrorTrap::sync() {
  XSync(display_, False);
  return std::exchange(first_, std::nullopt);
}

std::string XErrorTrap::error_text(Display* display, const XErrorEvent& error) {
  char text[256] = {};
  XGetErrorText(display, error.error_code, text, sizeof text);
  return text;
}

int XErrorTrap::handle(Display* display, XErrorEvent* error) {
  for (XErrorTrap* trap = g_innermost; trap != nullptr; trap = trap->outer_) {
    if (trap->display_ == display) {
      if (!trap->first_)
        trap->first_ = *error;
      return 0;
    }
  }
  // Not ours: the handler that was installed before the outermost trap decides.
  XErrorTrap* outermost = g_innermost;
  while (outermost->outer_ != nullptr)
    outermost = outermost->outer_;
  // An inner trap's previous_ is normally handle itself, so calling that one would recurse.
  return outermost->previous_ != nullptr ? outermost->previous_(display, error) : 0;
}

}  // namespace zefu_screenshot::platform::linux_x11
