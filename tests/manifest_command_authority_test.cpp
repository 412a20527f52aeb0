/*
 * Checks which commands the program grants and how the authority decides on a call. The first
 * tests inspect the compiled-in capability and rebuild its keys from the permission manifests, so
 * the two cannot drift apart unnoticed. The next ones ask a shared authority, built once from
 * both, for decisions by command, window, web view and caller. A hand-made capability then covers
 * web-view patterns, remote callers and denials, which the program's own grants do not use. The
 * last test covers the patterns that labels are matched with.
 */
#include "manifest/command_authority.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

namespace zefu_screenshot::manifest {
namespace {

using ::testing::IsEmpty;

// Built once and kept, because decisions return pointers to grants inside it and the tests compare
// these with addresses in the same object.
const CommandAuthority& authority() {
  static const CommandAuthority built(build_permission_manifests(), build_resolved_capability());
  return built;
}

TEST(ResolvedCapability, EveryKeyHasOneLocalGrantForTheWindowMain) {
  ResolvedCapability capability = build_resolved_capability();
  EXPECT_EQ(capability.allowed_commands.size(), 113u);
  for (const auto& [key, grants] : capability.allowed_commands) {
    SCOPED_TRACE(key);
    EXPECT_TRUE(key.starts_with("plugin:"));
    // Has to stop the test if the list is empty, as the checks below index into it.
    ASSERT_EQ(grants.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<LocalExecution>(grants[0].context));
    ASSERT_EQ(grants[0].windows.size(), 1u);
    EXPECT_EQ(grants[0].windows[0].text(), "main");
    EXPECT_THAT(grants[0].webviews, IsEmpty());
    EXPECT_FALSE(grants[0].scope_key.has_value());
  }
  EXPECT_THAT(capability.denied_commands, IsEmpty());
  EXPECT_THAT(capability.command_scope, IsEmpty());
  EXPECT_THAT(capability.global_scope, IsEmpty());
  EXPECT_FALSE(capability.has_app_acl);
}

TEST(ResolvedCapability, KeysPerModule) {
  std::map<std::string, int> per_module;
  // The loop runs over a member of a temporary. Binding directly to the member keeps the whole
  // temporary alive until the loop ends.
  for (const auto& [key, grants] : build_resolved_capability().allowed_commands) {
    // Cuts the module out between the 7 characters of "plugin:" and the bar. In
    // "plugin:dialog|open" the bar is at 13, so 13 - 7 = 6 characters from position 7 give
    // "dialog".
    per_module[key.substr(7, key.find('|') - 7)]++;
  }
  // The counts add up to the 113 keys checked elsewhere, and a module that is not listed fails the
  // comparison too.
  const std::map<std::string, int> expected = {{"app", 7},   {"dialog", 3},    {"event", 4},
                                               {"image", 5}, {"menu", 22},     {"notification", 16},
                                               {"path", 8},  {"resources", 1}, {"shell", 1},
                                               {"tray", 11}, {"webview", 4},   {"window", 31}};
  EXPECT_EQ(per_module, expected);
}

// Resolving the granted permissions against the manifests here gives the compiled-in table.
TEST(ResolvedCapability, EqualsTheGrantedPermissionsResolvedAgainstTheManifests) {
  const PermissionManifests manifests = build_permission_manifests();
  std::set<std::string> resolved;
  // Adds one key for each command that a permission allows. An unknown manifest or identifier
  // makes at() throw, which fails the test.
  auto grant = [&](const std::string& key, const std::string& identifier) {
    const PermissionEntry& entry = manifests.at(key).permissions.at(identifier);
    // Core modules lose their prefix in command keys: "core:window" gives keys that begin with
    // "plugin:window|". Other manifest keys are used unchanged.
    std::string module = key.starts_with("core:") ? key.substr(5) : key;
    for (const std::string& command : entry.commands_allowed) {
      resolved.insert("plugin:" + module + "|" + command);
    }
  };
  // Grants each permission that the manifest's default set names, looking it up in the same
  // manifest.
  auto grant_set = [&](const std::string& key) {
    for (const std::string& member : manifests.at(key).default_set->members)
      grant(key, member);
  };
  // The members of the core default set name sets of other manifests. Cutting at the last colon
  // turns a name of the form "core:window:default" into the manifest key "core:window".
  for (const std::string& member : manifests.at("core").default_set->members) {
    grant_set(member.substr(0, member.rfind(':')));
  }
  for (const char* plugin : {"dialog", "notification", "shell"})
    grant_set(plugin);
  // Granted one by one in addition to the window module's default set. Any overlap with that set
  // is harmless, because the keys are collected in a set.
  for (const char* single :
       {"allow-close", "allow-hide", "allow-show", "allow-set-focus", "allow-unminimize"}) {
    grant("core:window", single);
  }
  std::set<std::string> table;
  for (const auto& [key, grants] : build_resolved_capability().allowed_commands) {
    table.insert(key);
  }
  // Set equality works both ways: a granted command missing from the table fails, and so does a
  // table key that no permission accounts for.
  EXPECT_EQ(table, resolved);
}

TEST(CommandAuthority, HoldsWhatItWasMadeFrom) {
  // Compares with a second, fresh build, so this also needs the manifests to come out the same
  // each time.
  EXPECT_EQ(authority().manifests(), build_permission_manifests());
  EXPECT_EQ(authority().allowed_commands().size(), 113u);
  EXPECT_THAT(authority().denied_commands(), IsEmpty());
  EXPECT_THAT(authority().scope().command_scope, IsEmpty());
  EXPECT_THAT(authority().scope().command_cache, IsEmpty());
  EXPECT_FALSE(authority().has_app_acl());
}

TEST(CommandAuthority, AccessDecision) {
  const ExecutionContext local = LocalExecution{};
  const ExecutionContext remote = RemoteExecution{"https://example.com/index.html"};
  struct Row {
    std::string command;
    std::string window;
    std::string webview;
    ExecutionContext caller;
    bool allowed;
  };
  // Keys are compared exactly, so changed case, a trailing space or a missing command name is
  // refused. "Plugin:" with a capital is not the platform prefix, so that row is judged like one
  // of the program's own commands, which pass here without a grant. Window labels match as a
  // whole: neither "mai" nor "main2" is "main".
  const Row rows[] = {
      {"plugin:dialog|open", "main", "main", local, true},
      {"plugin:dialog|message", "main", "main", local, true},
      {"plugin:event|listen", "main", "main", local, true},
      {"plugin:event|unlisten", "main", "main", local, true},
      {"plugin:window|hide", "main", "main", local, true},
      {"plugin:tray|set_title", "main", "main", local, true},
      {"plugin:app|shell_version", "main", "main", local, true},
      // the window pattern decides, whatever the web view is called
      {"plugin:dialog|open", "main", "other", local, true},
      {"plugin:dialog|open", "settings", "main", local, false},
      {"plugin:dialog|open", "main2", "main", local, false},
      {"plugin:dialog|open", "mai", "main", local, false},
      {"plugin:dialog|open", "", "", local, false},
      {"plugin:dialog|open", "main", "main", remote, false},
      {"plugin:event|listen", "main", "main", remote, false},
      {"plugin:Dialog|open", "main", "main", local, false},
      {"plugin:dialog|Open", "main", "main", local, false},
      {"Plugin:dialog|open", "main", "main", local, true},  // not a platform command
      {"plugin:dialog|open ", "main", "main", local, false},
      {"plugin:dialog|", "main", "main", local, false},
      {"plugin:window|set_title", "main", "main", local, false},
      {"plugin:window|set_size", "main", "main", local, false},
      {"plugin:shell|execute", "main", "main", local, false},
      {"plugin:global-shortcut|register", "main", "main", local, false},
      {"plugin:global-shortcut|register_all", "main", "main", local, false},
      {"plugin:global-shortcut|is_registered", "main", "main", local, false},
      {"plugin:global-shortcut|unregister", "main", "main", local, false},
      {"plugin:global-shortcut|unregister_all", "main", "main", local, false},
      // the program's own commands pass from anywhere while application commands are open
      {"save_settings", "main", "main", local, true},
      {"load_settings", "other", "other", local, true},
      {"take_screenshot", "main", "main", remote, true},
      {"register_hotkey", "main", "main", local, true},
      {"hide_window", "main", "main", local, true},
      {"quit_app", "main", "main", local, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.command + " from " + row.window + "/" + row.webview);
    auto answer = authority().resolve_access(row.command, row.window, row.webview, row.caller);
    // A refusal carries a message with the command name as the caller wrote it, and there is no
    // list of grants to look at.
    if (!row.allowed) {
      ASSERT_FALSE(answer.has_value());
      EXPECT_EQ(answer.error(), "Command " + row.command + " not allowed by ACL");
      continue;
    }
    ASSERT_TRUE(answer.has_value()) << answer.error();
    // A platform command answers with the grant that let it through, while one of the program's
    // own answers with an empty list. Permission therefore lies in having a value, not in the list
    // being non-empty.
    if (row.command.starts_with("plugin:")) {
      ASSERT_EQ(answer->size(), 1u);
      // The address must be that of the grant in the authority's table, so the answer is good only
      // as long as the authority lives.
      EXPECT_EQ(answer->front(), &authority().allowed_commands().at(row.command).front());
    } else {
      EXPECT_THAT(*answer, IsEmpty());
    }
  }
}

TEST(CommandAuthority, EveryKeyIsOpenToTheLocalPageInTheWindowMain) {
  // Starts from the table, so a newly granted command is covered without a change here.
  for (const auto& [key, grants] : authority().allowed_commands()) {
    EXPECT_TRUE(authority().resolve_access(key, "main", "main", LocalExecution{}).has_value())
        << key;
  }
}

// With grants of other shapes than this program's: web-view patterns, remote grants, denials,
// and application commands under the tables.
TEST(CommandAuthority, GrantsOfOtherShapes) {
  ResolvedCapability capability;
  // Left with its default local context and without window patterns, so only the web view's label
  // can match it.
  CommandGrant webview_grant;
  webview_grant.webviews.emplace_back("panel-*");
  CommandGrant remote_grant;
  remote_grant.context = RemoteExecution{"https://*.example.com/*"};
  remote_grant.windows.emplace_back("*");
  // The order matters further down, where the remote grant is expected at index 1.
  capability.allowed_commands["plugin:a|x"] = {webview_grant, remote_grant};
  CommandGrant everywhere;
  everywhere.windows.emplace_back("*");
  capability.allowed_commands["plugin:a|y"] = {everywhere};
  // The same command is allowed in every window and denied in one, which shows below that a denial
  // wins over a matching grant.
  CommandGrant locked;
  locked.windows.emplace_back("locked");
  capability.denied_commands["plugin:a|y"] = {locked};
  capability.allowed_commands["own_command"] = {everywhere};
  // Puts the program's own commands under the tables too: "own_command" passes because it has a
  // grant, and "other_command" is refused although it would pass with this flag off.
  capability.has_app_acl = true;
  const CommandAuthority custom({}, std::move(capability));

  const ExecutionContext local = LocalExecution{};
  // The window "w" matches nothing in the local grant; the web view "panel-1" does. In the next
  // line "panel" lacks the hyphen that the pattern requires.
  EXPECT_TRUE(custom.resolve_access("plugin:a|x", "w", "panel-1", local).has_value());
  EXPECT_FALSE(custom.resolve_access("plugin:a|x", "w", "panel", local).has_value());
  auto remote = custom.resolve_access("plugin:a|x", "w", "v",
                                      RemoteExecution{"https://app.example.com/page"});
  ASSERT_TRUE(remote.has_value());
  // The first grant is for local callers, so the only one returned for this remote address is the
  // second.
  EXPECT_EQ(remote->front(), &custom.allowed_commands().at("plugin:a|x")[1]);
  EXPECT_FALSE(custom.resolve_access("plugin:a|x", "w", "v", RemoteExecution{"https://evil.test/"})
                   .has_value());
  EXPECT_TRUE(custom.resolve_access("plugin:a|y", "anything", "v", local).has_value());
  EXPECT_EQ(custom.resolve_access("plugin:a|y", "locked", "v", local).error(),
            "Command plugin:a|y not allowed by ACL");
  EXPECT_TRUE(custom.resolve_access("own_command", "w", "v", local).has_value());
  EXPECT_EQ(custom.resolve_access("other_command", "w", "v", local).error(),
            "Command other_command not allowed by ACL");
}

TEST(GlobPattern, MatchesWholeLabels) {
  struct Row {
    const char* pattern;
    std::string label;
    bool matches;
  };
  // Labels are matched whole and with regard to case, "*" also accepts an empty label, and a zero
  // byte does not end the label: "main", zero, "x" must not pass as "main". The length of 6 keeps
  // that zero in the string.
  const Row rows[] = {
      {"main", "main", true},   {"main", "Main", false},
      {"main", "main ", false}, {"main", "xmain", false},
      {"main", "", false},      {"main*", "main-2", true},
      {"m?in", "main", true},   {"[a-m]ain", "main", true},
      {"*", "", true},          {"main", std::string("main\0x", 6), false},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(GlobPattern(row.pattern).matches(row.label), row.matches)
        << row.pattern << " vs " << row.label;
  }
}

}  // namespace
}  // namespace zefu_screenshot::manifest
