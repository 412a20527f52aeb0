// A page's request as the shell's bridge routes it: the access decision over the real command
// authority, the platform commands the shell implements, and the program's own dispatcher. The
// first byte picks the name, the caller (window, content) and raw-byte arguments; the rest is
// the arguments' JSON.
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "fuzz_support.h"
#include "manifest/command_authority.h"
#include "manifest/permission_manifests.h"
#include "platform/bridge.h"
#include "platform/command_access.h"
#include "platform/testing/fake_app.h"
#include "src/app_state.h"
#include "src/page_commands.h"

using namespace zefu_screenshot;
using fuzz::require;
using nlohmann::json;
using platform::CommandReply;
using platform::CommandRequest;

namespace {

// The table has eight names, as many as three bits can pick. The first four are those granted to
// the main window with local content.
constexpr const char* kNames[] = {
    "plugin:event|listen",   "plugin:event|unlisten",   "plugin:dialog|open",
    "plugin:dialog|message", "plugin:window|set_title", "plugin:Dialog|open",
    "save_settings",         "register_hotkey",
};
constexpr std::string_view kPlatformPrefix = "plugin:";

// Built on first use and then shared by all inputs, so the manifests are not processed again for
// each one. It is never freed, which avoids destruction order at exit.
manifest::CommandAuthority& authority() {
  static auto* made = new manifest::CommandAuthority(manifest::build_permission_manifests(),
                                                     manifest::build_resolved_capability());
  return *made;
}

std::string not_allowed(std::string_view name) {
  return "Command " + std::string(name) + " not allowed by ACL";
}

}  // namespace

// libFuzzer calls this once before the first input, so the authority is built ahead of the inputs.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // No data folder: a save changes only the settings in force.
  unsetenv("APPDATA");
  unsetenv("XDG_CONFIG_HOME");
  unsetenv("HOME");
  (void)authority();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0)
    return 0;
  // Bits 0 to 2 pick the name, bit 3 the window, bit 4 remote content and bit 5 raw bytes. For
  // example, 10 is 8 + 2: "plugin:dialog|open" from the settings window, with local content and
  // JSON arguments.
  const std::uint8_t flags = data[0];
  std::string_view text = fuzz::as_text(data + 1, size - 1);

  CommandRequest request;
  request.name = kNames[flags & 7];
  request.window_label = (flags & 8) ? "settings" : "main";
  request.webview_label = request.window_label;
  const bool remote = (flags & 16) != 0;
  if (remote)
    request.content = platform::RemoteContent{"https://example.invalid/page"};
  if (flags & 32) {
    request.arguments = std::vector<std::uint8_t>(text.begin(), text.end());
  } else {
    // Without exceptions, bad text gives a discarded value. Empty text is bad JSON too, so an
    // input of one byte ends here unless bit 5 is set.
    json parsed = json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (parsed.is_discarded())
      return 0;
    request.arguments = std::move(parsed);
  }

  platform::testing::FakeApp app;
  app.add_window("main");
  app.add_window("settings");
  // The app and its state are new for each input, so what one request saves cannot affect the next
  // and a failing input can be repeated alone.
  app.state().manage(std::make_unique<AppState>(5, default_settings()));
  std::vector<std::string> handled;
  platform::Bridge bridge(
      app, platform::authority_access(authority()),
      [&](platform::App& target, const CommandRequest& r,
          const std::function<void(CommandReply)>& reply) {
        // Recorded before the dispatch, so a request counts as having reached the program even if
        // its handling throws.
        handled.push_back(r.name);
        return handle_invoke(target, r, reply);
      },
      /*dialogs=*/true);

  std::vector<CommandReply> replies;
  try {
    bridge.handle(request, [&](CommandReply reply) { replies.push_back(std::move(reply)); });
  } catch (const std::exception& e) {
    std::fprintf(stderr, "escaped: %s\n", e.what());
    require(false, "no exception leaves the bridge");
  }
  // The answer must be there by the time handle returns. This also has to hold before front() is
  // used below.
  require(replies.size() == 1, "exactly one answer");
  const CommandReply& reply = replies.front();

  const bool platform_command = request.name.starts_with(kPlatformPrefix);
  // The expected grant is stated here by hand and not asked of the authority, so the two check
  // each other. The name with a capital D fails the prefix test, as does the window command.
  const bool granted =
      platform_command && !remote && request.window_label == "main" &&
      (request.name.starts_with("plugin:event|") || request.name.starts_with("plugin:dialog|"));
  if (platform_command && !granted) {
    require(!reply && reply.error() == not_allowed(request.name),
            "an ungranted platform command is refused by the access decision");
  }
  if (!platform_command && remote) {
    require(!reply && reply.error() == not_allowed(request.name),
            "the program's commands are refused to remote content");
    require(handled.empty(), "and never reach the program");
  }
  // The window plays no part here: the program's commands are also reached from the settings
  // window.
  if (!platform_command && !remote)
    require(handled.size() == 1, "local content reaches them");
  // Checked in one direction only, because a granted open may still be refused for its arguments
  // and then show no dialog.
  if (!granted || request.name != "plugin:dialog|open") {
    require(app.dialogs().folder_requests.empty(), "no folder dialog without a granted open");
  }
  if (!granted || request.name != "plugin:dialog|message") {
    require(app.dialogs().messages.empty(), "no message dialog without a granted message");
  }
  if (!reply)
    require(!reply.error().empty(), "a refusal says why");
  return 0;
}
