/*
 * Simulates a window as a few flags that change only when an operation succeeds. Each operation
 * first goes through record, which logs it and fails it if its name is in failing; the flags are
 * touched after that, so a failed call leaves them alone.
 */
#include "platform/testing/fake_window.h"

namespace zefu_screenshot::platform::testing {

std::expected<void, std::string> FakeWindow::record(const std::string& operation) {
  calls.push_back(operation);
  if (failing.contains(operation)) {
    return std::unexpected(operation + " failed for window " + label());
  }
  return {};
}

std::expected<void, std::string> FakeWindow::hide_impl() {
  auto result = record("hide");
  if (result) {
    visible = false;
    focused = false;
  }
  return result;
}

std::expected<void, std::string> FakeWindow::show_impl() {
  auto result = record("show");
  if (result)
    visible = true;
  return result;
}

std::expected<void, std::string> FakeWindow::unminimize_impl() {
  auto result = record("unminimize");
  if (result)
    minimized = false;
  return result;
}

std::expected<void, std::string> FakeWindow::set_focus_impl() {
  auto result = record("set_focus");
  if (result) {
    visible = true;
    focused = true;
  }
  return result;
}

std::expected<bool, std::string> FakeWindow::is_visible_impl() {
  if (auto result = record("is_visible"); !result)
    return std::unexpected(result.error());
  return visible;
}

WindowEvent FakeWindow::send(WindowEvent::Kind kind) {
  WindowEvent event = deliver(kind);
  if (kind == WindowEvent::Kind::kCloseRequested && !event.prevent_close) {
    // Set before kDestroyed is delivered, so a handler of that event already finds the window's
    // operations refused.
    closed = true;
    visible = false;
    deliver(WindowEvent::Kind::kDestroyed);
  }
  // The event of the original request, not the kDestroyed one, so the caller can read
  // prevent_close.
  return event;
}

}  // namespace zefu_screenshot::platform::testing
