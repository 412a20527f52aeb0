#include "platform/testing/fake_window.h"

namespace zefu_screenshot::platform::testing {

std::expected<void, std::string> FakeWindow::record(const std::string& operation) {
  calls.push_back(operation);
  if (failing.contains(operation)) {
    return std::unexpected(operation + " failed for window " + label_);
  }
  return {};
}

std::expected<void, std::string> FakeWindow::hide() {
  auto result = record("hide");
  if (result) {
    visible = false;
    focused = false;
  }
  return result;
}

std::expected<void, std::string> FakeWindow::show() {
  auto result = record("show");
  if (result)
    visible = true;
  return result;
}

std::expected<void, std::string> FakeWindow::unminimize() {
  auto result = record("unminimize");
  if (result)
    minimized = false;
  return result;
}

std::expected<void, std::string> FakeWindow::set_focus() {
  auto result = record("set_focus");
  if (result)
    focused = true;
  return result;
}

std::expected<bool, std::string> FakeWindow::is_visible() {
  auto result = record("is_visible");
  if (!result)
    return std::unexpected(result.error());
  return visible;
}

void FakeWindow::on_window_event(std::function<void(WindowEvent&)> handler) {
  handlers.push_back(std::move(handler));
}

WindowEvent FakeWindow::send(WindowEvent::Kind kind) {
  WindowEvent event{.kind = kind};
  for (auto& handler : handlers)
    handler(event);
  if (kind == WindowEvent::Kind::kCloseRequested && !event.prevent_close) {
    closed = true;
    visible = false;
  }
  return event;
}

}  // namespace zefu_screenshot::platform::testing
