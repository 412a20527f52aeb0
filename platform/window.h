#pragma once

#include <expected>
#include <functional>
#include <string>

namespace zefu_screenshot::platform {

struct WindowEvent {
  enum class Kind { kCloseRequested, kFocused, kMoved, kResized, kScaleChanged, kDestroyed };
  Kind kind;
  // Set by a handler of kCloseRequested to refuse the close: the window stays as it is.
  bool prevent_close = false;
};

// A window of the application, found by its label. Operations act at once or report why not.
class Window {
 public:
  virtual ~Window() = default;
  virtual const std::string& label() const = 0;
  virtual bool has_webview() const = 0;
  virtual std::expected<void, std::string> hide() = 0;
  virtual std::expected<void, std::string> show() = 0;
  virtual std::expected<void, std::string> unminimize() = 0;
  virtual std::expected<void, std::string> set_focus() = 0;
  // A minimized window counts as visible.
  virtual std::expected<bool, std::string> is_visible() = 0;
  // Adds a handler for this window's events; handlers run on the main thread, in order.
  virtual void on_window_event(std::function<void(WindowEvent&)> handler) = 0;
};

}  // namespace zefu_screenshot::platform
