#pragma once

#include "platform/app.h"
#include "platform/window.h"

namespace zefu_screenshot {

inline constexpr const char* kMainWindowLabel = "main";

// The window "main" if it carries a web view; none otherwise.
platform::Window* get_main_window(platform::App& app);

// What the close handler of the window "main" keeps for the whole run.
struct MainWindowEventState {
  platform::Window* window = nullptr;
  platform::App* app = nullptr;
  bool first_hide = true;  // cleared by the first close request
};

// Closing only hides the window; the first time in a run a notification says where it went,
// whatever the notification setting.
void handle_main_window_event(MainWindowEventState& state, platform::WindowEvent& event);

}  // namespace zefu_screenshot
