/*
 * Takes a screenshot on a hot-key press, using the AppState registered with the app; a failed
 * capture is reported and the program goes on.
 */
#include "src/hotkey_event.h"

#include <cstdio>
#include <string>

#include "base/fatal.h"
#include "src/app_state.h"
#include "src/take_screenshot.h"

namespace zefu_screenshot {

void handle_hotkey_event(platform::App& app, const platform::HotkeyEvent& event) {
  if (event.state != platform::HotkeyState::kPressed)
    return;
  auto* state = app.state().find<AppState>();
  // fatal must not return, as state is dereferenced below.
  if (state == nullptr) {
    fatal(std::string("the managed state ") + kAppStateTypeName + " is not registered");
  }
  auto result = take_screenshot(app, *state);
  if (!result) {
    std::string line = "screenshot error: " + result.error() + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
  }
}

}  // namespace zefu_screenshot
