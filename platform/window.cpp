/*
 * Puts one check in front of the window operations: alive() asks the subclass whether the window
 * is destroyed, and if so the error is returned and the _impl method is not reached. It also keeps
 * the event handlers and runs them for the subclass.
 */
#include "platform/window.h"

namespace zefu_screenshot::platform {

std::expected<void, std::string> Window::alive() const {
  if (destroyed())
    return std::unexpected("window " + label() + " has been destroyed");
  return {};
}

std::expected<void, std::string> Window::hide() {
  if (auto ok = alive(); !ok)
    return ok;
  return hide_impl();
}

std::expected<void, std::string> Window::show() {
  if (auto ok = alive(); !ok)
    return ok;
  return show_impl();
}

std::expected<void, std::string> Window::unminimize() {
  if (auto ok = alive(); !ok)
    return ok;
  return unminimize_impl();
}

std::expected<void, std::string> Window::set_focus() {
  if (auto ok = alive(); !ok)
    return ok;
  return set_focus_impl();
}

std::expected<bool, std::string> Window::is_visible() {
  // The error is wrapped anew because alive() carries no bool.
  if (auto ok = alive(); !ok)
    return std::unexpected(ok.error());
  return is_visible_impl();
}

void Window::on_window_event(std::function<void(WindowEvent&)> handler) {
  handlers_.push_back(std::move(handler));
}

WindowEvent Window::deliver(WindowEvent::Kind kind) {
  // One event object passes through the handlers by reference, so a later handler sees, and can
  // overturn, what an earlier one set.
  WindowEvent event{.kind = kind};
  // By index over the handlers present now: a handler may add handlers.
  // NOLINTNEXTLINE(modernize-loop-convert): a range-for would dangle when one is added.
  for (std::size_t i = 0, n = handlers_.size(); i < n; ++i)
    handlers_[i](event);
  return event;
}

}  // namespace zefu_screenshot::platform
