/*
 * Builds the program's command authority from its permission manifests and resolved capability,
 * wraps it as an access check, and puts a table of requests to that check. A granted request
 * yields a value, and a refused one yields a text that names the command. The refused rows vary
 * the window, the content or the command name.
 */
#include "platform/command_access.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "manifest/permission_manifests.h"

namespace zefu_screenshot::platform {
namespace {

// The program's own authority, as the shell consults it for every platform command.
TEST(CommandAccessTest, TheProgramsAuthorityDecidesByCommandWindowAndContent) {
  manifest::CommandAuthority authority(manifest::build_permission_manifests(),
                                       manifest::build_resolved_capability());
  AccessCheck access = authority_access(authority);
  struct Case {
    std::string command;
    std::string window;
    Content content;
    bool allowed;
  };
  // The row with a capital D in "plugin:Dialog|open" shows that names are matched with regard to
  // letter case.
  const std::vector<Case> cases = {
      {"plugin:dialog|open", "main", LocalContent{}, true},
      {"plugin:dialog|message", "main", LocalContent{}, true},
      {"plugin:event|listen", "main", LocalContent{}, true},
      {"plugin:event|unlisten", "main", LocalContent{}, true},
      {"plugin:dialog|open", "settings", LocalContent{}, false},
      {"plugin:dialog|open", "main", RemoteContent{"https://example.com/"}, false},
      {"plugin:window|set_title", "main", LocalContent{}, false},
      {"plugin:Dialog|open", "main", LocalContent{}, false},
      {"plugin:global-shortcut|register", "main", LocalContent{}, false},
  };
  for (const Case& c : cases) {
    // Both labels take the same value, so these rows do not tell which of the two decides.
    auto answer = access(CommandRequest{.name = c.command,
                                        .window_label = c.window,
                                        .webview_label = c.window,
                                        .content = c.content});
    EXPECT_EQ(answer.has_value(), c.allowed) << c.command << " from " << c.window;
    // error() may be read only when there is no value, so a wrongly granted row fails above and
    // skips the text.
    if (!c.allowed && !answer) {
      EXPECT_EQ(answer.error(), "Command " + c.command + " not allowed by ACL");
    }
  }
}

}  // namespace
}  // namespace zefu_screenshot::platform
