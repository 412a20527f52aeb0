/*
 * Loads the saved counter and settings, hands them to the builder as one shared state together
 * with the plugins and handlers, and then gives control to the event loop. All registration comes
 * before the run call, which takes over the finished context.
 */
#include "src/start_up.h"

#include <memory>
#include <string>

#include "base/fatal.h"
#include "manifest/context_thread.h"
#include "src/app_state.h"
#include "src/counter_file.h"
#include "src/hotkey_event.h"
#include "src/page_commands.h"
#include "src/settings_file.h"
#include "src/setup_app.h"

namespace zefu_screenshot {

int run_app(platform::AppBuilder& builder, manifest::EmbeddedPageAssets assets) {
  const std::uint32_t counter = read_counter_file();
  AppSettings settings = load_settings();
  // The setup step registers the hot key as loaded now, not as the page may change it later.
  std::string hotkey_copy = settings.hotkey;

  builder.plugin_shell();
  builder.plugin_notification();
  builder.plugin_dialog();
  builder.plugin_global_shortcut(handle_hotkey_event);
  // The settings are moved away here, so the hot key has to be copied before this point.
  if (!builder.state().manage(std::make_unique<AppState>(counter, std::move(settings)))) {
    fatal(std::string("a managed state of type ") + kAppStateTypeName + " is registered already");
  }
  builder.invoke_handler(handle_invoke);
  builder.setup(
      [hotkey = std::move(hotkey_copy)](platform::App& app) { return setup_app(app, hotkey); });

  manifest::AppContext context = manifest::run_context_thread(assets);
  return builder.run(std::move(context));
}

}  // namespace zefu_screenshot
