/*
 * Sets up the app at start-up: tray icon, saved hot key, the main window's close handler, then the
 * capture warm-up. A tray failure is returned to the caller before the later steps run; a hot key
 * that cannot be registered is only printed; a missing icon or main window is fatal.
 */
#include "src/setup_app.h"

#include <cstdio>

#include "base/fatal.h"
#include "src/hotkey.h"
#include "src/main_window.h"
#include "src/tray_events.h"

namespace zefu_screenshot {
namespace {

// The ids, not the texts, reach handle_tray_menu_event.
std::vector<platform::MenuItem> tray_menu() {
  return {
      platform::MenuItem{.id = "show", .text = "显示窗口"},
      platform::MenuItem{.id = "screenshot", .text = "立即截图"},
      platform::MenuItem::make_separator(),
      platform::MenuItem{.id = "quit", .text = "退出"},
  };
}

void register_saved_hotkey(platform::App& app, const std::string& text) {
  auto combo = parse_hotkey(text);
  // Text that names no key leaves the app without a hot key, silently.
  if (!combo)
    return;
  if (auto registered = app.hotkeys().register_hotkey(*combo); !registered) {
    std::string line = "注册快捷键失败: " + registered.error() + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
  }
}

}  // namespace

std::expected<void, std::string> setup_app(platform::App& app, const std::string& hotkey_copy) {
  auto icon = app.default_window_icon();
  if (!icon)
    fatal("the application has no default window icon for the tray");
  // The callbacks keep a reference to app, so it must outlive the tray icon.
  platform::TrayIconSpec spec{
      .id = "main-tray",
      .tooltip = "ZEFU截图 - 运行中",
      .title = "ZEFU截图",
      .image = *icon,
      .menu = tray_menu(),
      .menu_on_left_click = false,
      .on_menu_event = [&app](const std::string& id) { handle_tray_menu_event(app, id); },
      .on_icon_event = [&app](const platform::TrayIconEvent& e) { handle_tray_icon_event(app, e); },
  };
  if (auto created = app.tray().create_icon(std::move(spec)); !created) {
    return std::unexpected(created.error());
  }

  register_saved_hotkey(app, hotkey_copy);

  platform::Window* window = get_main_window(app);
  if (window == nullptr)
    fatal("the window \"main\" does not exist during setup");
  // The state lives inside the handler; mutable lets the first close clear first_hide for the
  // later ones.
  window->on_window_event(
      [state = MainWindowEventState{.window = window, .app = &app, .first_hide = true}](
          platform::WindowEvent& event) mutable { handle_main_window_event(state, event); });

  // The first capture would otherwise pay for the encoder's threads and buffers and the grab's
  // shared memory (tens of milliseconds); they are made now, for the screen that is captured.
  if (auto screens = app.screen_capture().screens(); screens && !screens->empty()) {
    app.screen_capture().prepare(screens->front());
    app.image_encoder().prepare(screens->front().width, screens->front().height);
  }
  // Reached even when no screen could be listed: the preparation is optional.
  return {};
}

}  // namespace zefu_screenshot
