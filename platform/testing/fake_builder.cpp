/*
 * Plays start-up and the shell's deliveries as plain calls: each install step logs its name and
 * keeps its handler, and run, invoke and report_hotkey call the kept handlers with the builder's
 * own app. Handlers therefore have to be installed before the call that needs them.
 */
#include "platform/testing/fake_builder.h"

#include <stdexcept>

#include "base/fatal.h"

namespace zefu_screenshot::platform::testing {

void FakeBuilder::plugin_global_shortcut(HotkeyHandler handler) {
  installs.push_back("plugin_global_shortcut");
  hotkey_handler = std::move(handler);
}

StateRegistry& FakeBuilder::state() {
  installs.push_back("state");
  return app.state();
}

void FakeBuilder::invoke_handler(InvokeHandler handler) {
  installs.push_back("invoke_handler");
  command_handler = std::move(handler);
}

void FakeBuilder::setup(SetupStep step) {
  installs.push_back("setup");
  setup_step = std::move(step);
}

int FakeBuilder::run(manifest::AppContext&&) {
  installs.push_back("run");
  // Created before the setup step, which may look the window up.
  app.add_window("main");
  if (setup_step) {
    auto result = setup_step(app);
    if (!result)
      fatal("the setup step failed: " + result.error());
  }
  if (loop)
    loop(*this);
  // With exit requests 0 and then 3 this returns 3; with none it returns -1.
  return app.exit_requests.empty() ? kNoExitRequested : app.exit_requests.back();
}

CommandReply FakeBuilder::invoke(const CommandRequest& request) {
  std::vector<CommandReply> replies;
  // Replies are collected so that a missing or repeated answer can be told from a single one. The
  // callback refers to this local vector, so a handler must answer before it returns.
  bool handled = command_handler && command_handler(app, request, [&](CommandReply reply) {
                   replies.push_back(std::move(reply));
                 });
  if (!handled) {
    if (!replies.empty())
      throw std::logic_error("an unhandled command was answered");
    return std::unexpected(command_not_found(request.name));
  }
  if (replies.size() != 1) {
    throw std::logic_error(request.name + " was answered " + std::to_string(replies.size()) +
                           " times");
  }
  return std::move(replies.front());
}

void FakeBuilder::report_hotkey(const HotkeyEvent& event) {
  if (!hotkey_handler)
    throw std::logic_error("no hot-key handler installed");
  hotkey_handler(app, event);
}

}  // namespace zefu_screenshot::platform::testing
