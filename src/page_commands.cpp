#include "src/page_commands.h"

#include <algorithm>
#include <iterator>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/fatal.h"
#include "src/app_state.h"
#include "src/counter_file.h"
#include "src/hotkey.h"
#include "src/settings_file.h"
#include "src/take_screenshot.h"

namespace zefu_screenshot {
namespace {

using nlohmann::json;
using platform::CommandReply;
using platform::CommandRequest;

CommandReply load_settings_command() {
  auto text = settings_to_json(load_settings());
  if (!text)
    fatal("the settings cannot be written as JSON: " + text.error());
  return nlohmann::ordered_json::parse(*text);
}

void save_settings_command(AppState& state, const AppSettings& settings) {
  const AppSettings for_the_file = settings;
  auto in_force = state.settings.lock();
  *in_force = settings;
  if (settings.counter_reset == "session") {
    auto counter = state.counter.lock();
    *counter = 1;
    delete_counter_file();
  }
  write_settings_file(for_the_file);
}

CommandReply register_hotkey_command(platform::App& app, std::string_view text) {
  (void)app.hotkeys().unregister_all();
  auto combo = parse_hotkey(text);
  if (!combo)
    return std::unexpected("快捷键格式无效");
  if (auto registered = app.hotkeys().register_hotkey(*combo); !registered) {
    return std::unexpected(registered.error());
  }
  return json(nullptr);
}

// The arguments of each command are taken in the order the page's calls rely on; the first
// failure is the answer.
CommandReply dispatch(platform::App& app, const CommandRequest& request) {
  const std::string& name = request.name;
  if (name == "load_settings")
    return load_settings_command();

  if (name == "save_settings") {
    auto value = platform::command_argument(request, "settings");
    if (!value)
      return std::unexpected(value.error());
    auto settings = settings_from_value(*value);
    if (!settings) {
      return std::unexpected(platform::invalid_args("settings", name, settings.error()));
    }
    auto* state = app.state().find<AppState>();
    if (state == nullptr) {
      return std::unexpected(platform::state_not_managed(kAppStateTypeName, name));
    }
    save_settings_command(*state, *settings);
    return json(nullptr);
  }

  if (name == "take_screenshot") {
    auto* state = app.state().find<AppState>();
    if (state == nullptr) {
      return std::unexpected(platform::state_not_managed(kAppStateTypeName, name));
    }
    auto path = take_screenshot(app, *state);
    if (!path)
      return std::unexpected(path.error());
    return json(*path);
  }

  if (name == "register_hotkey") {
    auto value = platform::command_argument(request, "hotkey");
    if (!value)
      return std::unexpected(value.error());
    auto text = text_from_value(*value);
    if (!text)
      return std::unexpected(platform::invalid_args("hotkey", name, text.error()));
    return register_hotkey_command(app, *text);
  }

  if (name == "hide_window") {
    if (platform::Window* window = app.window(request.window_label))
      (void)window->hide();
    return json(nullptr);
  }

  // quit_app; the answer goes back after the exit was requested.
  app.exit(0);
  return json(nullptr);
}

bool is_page_command(std::string_view name) {
  constexpr std::string_view kNames[] = {"load_settings",   "save_settings", "take_screenshot",
                                         "register_hotkey", "hide_window",   "quit_app"};
  return std::ranges::find(kNames, name) != std::end(kNames);
}

}  // namespace

bool handle_invoke(platform::App& app, const CommandRequest& request,
                   const std::function<void(CommandReply)>& reply) {
  if (!is_page_command(request.name))
    return false;
  reply(dispatch(app, request));
  return true;
}

}  // namespace zefu_screenshot
