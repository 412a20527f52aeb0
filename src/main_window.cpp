#include "src/main_window.h"

namespace zefu_screenshot {

platform::Window* get_main_window(platform::App& app) {
  platform::Window* window = app.window(kMainWindowLabel);
  return window != nullptr && window->has_webview() ? window : nullptr;
}

void handle_main_window_event(MainWindowEventState& state, platform::WindowEvent& event) {
  if (event.kind != platform::WindowEvent::Kind::kCloseRequested)
    return;
  event.prevent_close = true;
  (void)state.window->hide();
  if (state.first_hide) {
    // Cleared first: a notification that fails to show is not retried on the next close.
    state.first_hide = false;
    (void)state.app->notifier().show("ZEFU截图", "程序已最小化到托盘，右下角点击图标可重新打开");
  }
}

}  // namespace zefu_screenshot
