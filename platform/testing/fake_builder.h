#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/app_builder.h"
#include "platform/testing/fake_app.h"

namespace zefu_screenshot::platform::testing {

// Records what start-up installs, in order ("plugin_shell", "plugin_notification",
// "plugin_dialog", "plugin_global_shortcut", "state", "invoke_handler", "setup", "run"), and
// runs like the shell: run() creates the window "main", runs the setup step (an error of it is
// fatal), then `loop`, and returns the last exit code requested.
class FakeBuilder : public AppBuilder {
 public:
  static constexpr int kNoExitRequested = -1;

  void plugin_shell() override { installs.push_back("plugin_shell"); }
  void plugin_notification() override { installs.push_back("plugin_notification"); }
  void plugin_dialog() override { installs.push_back("plugin_dialog"); }
  void plugin_global_shortcut(HotkeyHandler handler) override;
  StateRegistry& state() override;
  void invoke_handler(InvokeHandler handler) override;
  void setup(SetupStep step) override;
  int run(manifest::AppContext&& context) override;

  // A page command as the shell delivers it: to the installed handler, else "not found".
  CommandReply invoke(const CommandRequest& request);
  // A hot-key report to the installed handler.
  void report_hotkey(const HotkeyEvent& event);

  FakeApp app;
  std::vector<std::string> installs;
  HotkeyHandler hotkey_handler;
  InvokeHandler command_handler;
  SetupStep setup_step;
  // The events of the run, played after the setup step.
  std::function<void(FakeBuilder&)> loop;
};

}  // namespace zefu_screenshot::platform::testing
