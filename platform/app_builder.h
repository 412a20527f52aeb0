#pragma once

#include <expected>
#include <functional>
#include <string>

#include "platform/app.h"
#include "platform/commands.h"
#include "platform/global_hotkeys.h"
#include "platform/state_registry.h"

namespace zefu_screenshot::manifest {
struct AppContext;
}

namespace zefu_screenshot::platform {

using HotkeyHandler = std::function<void(App&, const HotkeyEvent&)>;
// True when the handler knew the command and has answered through `reply`; false leaves the
// request to the shell, which answers "Command NAME not found".
using InvokeHandler = std::function<bool(App&, const CommandRequest&,
                                         const std::function<void(CommandReply)>& reply)>;
using SetupStep = std::function<std::expected<void, std::string>(App&)>;

// Collects what start-up installs, then builds the application from the context and runs its
// event loop on the calling thread.
class AppBuilder {
 public:
  virtual ~AppBuilder() = default;

  virtual void plugin_shell() = 0;
  virtual void plugin_notification() = 0;
  virtual void plugin_dialog() = 0;
  virtual void plugin_global_shortcut(HotkeyHandler handler) = 0;
  virtual StateRegistry& state() = 0;
  virtual void invoke_handler(InvokeHandler handler) = 0;
  virtual void setup(SetupStep step) = 0;

  // Creates the windows of the configuration, runs the setup step once, then the loop until an
  // exit is requested; returns that exit code. Failures to build, to create a window or of the
  // setup step are fatal (exit code 101).
  virtual int run(manifest::AppContext&& context) = 0;
};

}  // namespace zefu_screenshot::platform
