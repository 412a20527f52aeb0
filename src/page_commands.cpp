/*
 * Answers the page's calls. handle_invoke finds the command by name in kPageCommands, runs it and
 * passes its reply on before returning. Commands with arguments get them through read_argument,
 * and those that need the shared settings and counter find them through app_state; an error from
 * either goes back to the page as the reply.
 */
#include "src/page_commands.h"

#include <array>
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

// A missing state is an error reply here, not a fatal end as in the hot-key handler.
std::expected<AppState*, std::string> app_state(platform::App& app, const CommandRequest& request) {
  if (auto* state = app.state().find<AppState>())
    return state;
  return std::unexpected(platform::state_not_managed(kAppStateTypeName, request.name));
}

// Argument `key`, read by `read`; a failure is the text the page receives.
template <class T>
std::expected<T, std::string> read_argument(
    const CommandRequest& request, std::string_view key,
    std::expected<T, std::string> (*read)(const nlohmann::json&)) {
  auto value = platform::command_argument(request, key);
  if (!value)
    return std::unexpected(value.error());
  auto read_value = read(*value);
  // A failure to get the argument is passed on unchanged; a failure to read its value is wrapped
  // with the key and the command name.
  if (!read_value)
    return std::unexpected(platform::invalid_args(key, request.name, read_value.error()));
  return read_value;
}

// Reads the settings file, not the settings held in AppState.
CommandReply load_settings_command(platform::App&, const CommandRequest&) {
  auto text = settings_to_json(load_settings());
  if (!text)
    fatal("the settings cannot be written as JSON: " + text.error());
  // Parsed as ordered_json because plain json would sort the keys and lose the field order.
  return nlohmann::ordered_json::parse(*text);
}

// The arguments are checked before the state is looked up: the first failure is the answer.
CommandReply save_settings_command(platform::App& app, const CommandRequest& request) {
  auto settings = read_argument(request, "settings", settings_from_value);
  if (!settings)
    return std::unexpected(settings.error());
  auto state = app_state(app, request);
  if (!state)
    return std::unexpected(state.error());

  // Held to the end of the function, so that concurrent saves write the file in the same order as
  // they change the settings in memory.
  auto in_force = (*state)->settings.lock();
  *in_force = *settings;
  if (settings->counter_reset == "session") {
    // Taken while settings is locked, the order AppState requires. With the file gone,
    // read_counter_file gives 1, matching the value in memory.
    auto counter = (*state)->counter.lock();
    *counter = 1;
    delete_counter_file();
  }
  write_settings_file(*settings);
  return json(nullptr);
}

CommandReply take_screenshot_command(platform::App& app, const CommandRequest& request) {
  auto state = app_state(app, request);
  if (!state)
    return std::unexpected(state.error());
  auto path = take_screenshot(app, **state);
  if (!path)
    return std::unexpected(path.error());
  return json(*path);
}

CommandReply register_hotkey_command(platform::App& app, const CommandRequest& request) {
  auto text = read_argument(request, "hotkey", text_from_value);
  if (!text)
    return std::unexpected(text.error());
  (void)app.hotkeys().unregister_all();
  // The old combinations are already unregistered, so text without a key leaves none in force.
  auto combo = parse_hotkey(*text);
  if (!combo)
    return std::unexpected("快捷键格式无效");
  if (auto registered = app.hotkeys().register_hotkey(*combo); !registered)
    return std::unexpected(registered.error());
  return json(nullptr);
}

CommandReply hide_window_command(platform::App& app, const CommandRequest& request) {
  // A label without a window is no error: the page gets null either way.
  if (platform::Window* window = app.window(request.window_label))
    (void)window->hide();
  return json(nullptr);
}

// The answer goes back after the exit was requested.
CommandReply quit_app_command(platform::App& app, const CommandRequest&) {
  app.exit(0);
  return json(nullptr);
}

struct PageCommand {
  std::string_view name;
  CommandReply (*run)(platform::App&, const CommandRequest&);
};

constexpr std::array kPageCommands = {
    PageCommand{"load_settings", load_settings_command},
    PageCommand{"save_settings", save_settings_command},
    PageCommand{"take_screenshot", take_screenshot_command},
    PageCommand{"register_hotkey", register_hotkey_command},
    PageCommand{"hide_window", hide_window_command},
    PageCommand{"quit_app", quit_app_command},
};

}  // namespace

bool handle_invoke(platform::App& app, const CommandRequest& request,
                   const std::function<void(CommandReply)>& reply) {
  for (const PageCommand& command : kPageCommands) {
    if (command.name == request.name) {
      reply(command.run(app, request));
      return true;
    }
  }
  return false;
}

}  // namespace zefu_screenshot
