/*
 * Turns tray input into actions on the window "main" or the application: a menu id leads to an
 * event, the window or the exit, and a left click hides or shows the window. The results of these
 * actions are dropped.
 */
#include "src/tray_events.h"

#include <nlohmann/json.hpp>

#include "src/main_window.h"

namespace zefu_screenshot {
namespace {

// Each step is tried even when the one before failed.
void bring_to_front(platform::Window& window) {
  (void)window.show();
  (void)window.unminimize();
  (void)window.set_focus();
}

}  // namespace

void handle_tray_menu_event(platform::App& app, std::string_view item_id) {
  if (item_id == "screenshot") {
    (void)app.emit(kTriggerScreenshotEvent, nullptr);
  } else if (item_id == "show") {
    if (platform::Window* window = get_main_window(app))
      bring_to_front(*window);
  } else if (item_id == "quit") {
    app.exit(0);
  }
}

void handle_tray_icon_event(platform::App& app, const platform::TrayIconEvent& event) {
  using Event = platform::TrayIconEvent;
  // Acting on the press as well would toggle twice per click.
  if (event.kind != Event::Kind::kClick || event.button != Event::Button::kLeft ||
      event.state != Event::ButtonState::kReleased) {
    return;
  }
  platform::Window* window = get_main_window(app);
  if (window == nullptr)
    return;
  // A failed query counts as hidden, so the window is shown.
  if (window->is_visible().value_or(false)) {
    (void)window->hide();
  } else {
    bring_to_front(*window);
  }
}

}  // namespace zefu_screenshot
