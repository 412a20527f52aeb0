#pragma once

#include <expected>
#include <functional>
#include <string>
#include <vector>

namespace zefu_screenshot::platform {

struct WindowEvent {
  enum class Kind { kCloseRequested, kFocused, kMoved, kResized, kScaleChanged, kDestroyed };
  Kind kind;
  // Set by a handler of kCloseRequested to refuse the close: the window stays as it is.
  bool prevent_close = false;
};

// A window of the application, found by its label. Operations act at once or report why not;
// once the window is destroyed every one of them fails with "window LABEL has been destroyed".
class Window {
 public:
  virtual ~Window() = default;
  virtual const std::string& label() const = 0;
  virtual bool has_webview() const = 0;

  std::expected<void, std::string> hide();
  std::expected<void, std::string> show();
  std::expected<void, std::string> unminimize();
  // Brings the window to the front with the keyboard focus, showing it if it was hidden.
  std::expected<void, std::string> set_focus();
  // A minimized window counts as visible.
  std::expected<bool, std::string> is_visible();
  // Adds a handler for this window's events. Handlers run on the main thread in the order they
  // were added; one added while an event is delivered sees the events after it.
  void on_window_event(std::function<void(WindowEvent&)> handler);
  std::size_t handler_count() const { return handlers_.size(); }

 protected:
  virtual bool destroyed() const = 0;
  virtual std::expected<void, std::string> hide_impl() = 0;
  virtual std::expected<void, std::string> show_impl() = 0;
  virtual std::expected<void, std::string> unminimize_impl() = 0;
  virtual std::expected<void, std::string> set_focus_impl() = 0;
  virtual std::expected<bool, std::string> is_visible_impl() = 0;
  // Runs the handlers; the event comes back with what they decided.
  WindowEvent deliver(WindowEvent::Kind kind);

 private:
  std::expected<void, std::string> alive() const;

  std::vector<std::function<void(WindowEvent&)>> handlers_;
};

}  // namespace zefu_screenshot::platform
