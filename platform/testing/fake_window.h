#pragma once

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/window.h"

namespace zefu_screenshot::platform::testing {

// A window that keeps the state its operations give it, as the real shell does: a minimized
// window is still visible, focusing shows a hidden window, and an unrefused close destroys it.
class FakeWindow : public Window {
 public:
  explicit FakeWindow(std::string label, bool has_webview = true)
      : label_(std::move(label)), has_webview_(has_webview) {}

  const std::string& label() const override { return label_; }
  bool has_webview() const override { return has_webview_; }

  // Delivers an event to the installed handlers, as the shell would. An unrefused close request
  // closes the window.
  WindowEvent send(WindowEvent::Kind kind);
  void minimize() { minimized = true; }

  bool visible = true;
  bool minimized = false;
  bool focused = false;
  bool closed = false;
  // "hide", "show", "unminimize", "set_focus", "is_visible", in call order, as they reached the
  // window (not those refused because it was closed).
  std::vector<std::string> calls;
  // Names of the operations above that fail (the state is left as it was).
  std::set<std::string> failing;

 protected:
  bool destroyed() const override { return closed; }
  std::expected<void, std::string> hide_impl() override;
  std::expected<void, std::string> show_impl() override;
  std::expected<void, std::string> unminimize_impl() override;
  std::expected<void, std::string> set_focus_impl() override;
  std::expected<bool, std::string> is_visible_impl() override;

 private:
  std::expected<void, std::string> record(const std::string& operation);

  std::string label_;
  bool has_webview_;
};

}  // namespace zefu_screenshot::platform::testing
