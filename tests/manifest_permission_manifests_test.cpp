/*
 * Pins down the table made by build_permission_manifests: its keys, its sizes, the rule that ties
 * an identifier to a command, and the content and order of the default sets. The tests read one
 * shared, constant instance through two small helpers, so none of them can disturb another.
 * General rules are checked by walking the whole table, and hand-picked rows then cover names that
 * are easily confused. The last test builds a second table and compares it with the shared one.
 */
#include "manifest/permission_manifests.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace zefu_screenshot::manifest {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Built on the first call and then shared, so references and pointers into it stay valid until the
// program ends.
const PermissionManifests& manifests() {
  static const PermissionManifests built = build_permission_manifests();
  return built;
}

// Gives null both for an unknown key and for an unknown identifier, so callers that expect a hit
// must check before they dereference. Only permissions are searched, which means a default set is
// not found this way.
const PermissionEntry* entry(const std::string& key, const std::string& identifier) {
  auto manifest = manifests().find(key);
  if (manifest == manifests().end())
    return nullptr;
  auto found = manifest->second.permissions.find(identifier);
  return found == manifest->second.permissions.end() ? nullptr : &found->second;
}

// ElementsAre compares the order as well as the content. In byte order a prefix comes before its
// extensions, so "core" precedes "core:app".
TEST(PermissionManifests, HoldsTheFourteenKeysInByteOrder) {
  std::vector<std::string> keys;
  for (const auto& [key, manifest] : manifests())
    keys.push_back(key);
  EXPECT_THAT(keys,
              ElementsAre("core", "core:app", "core:event", "core:image", "core:menu", "core:path",
                          "core:resources", "core:tray", "core:webview", "core:window", "dialog",
                          "global-shortcut", "notification", "shell"));
  EXPECT_FALSE(manifests().contains("app"));  // the program's own commands have no manifest
  EXPECT_FALSE(manifests().contains("core:global-shortcut"));
}

TEST(PermissionManifests, CountsPerManifest) {
  struct Row {
    std::string key;
    std::size_t permissions;
    std::size_t default_members;
  };
  // Permissions come in allow and deny pairs, so the first number is twice the count of commands:
  // 152 for core:window means 76 commands. The second number counts default set members. For
  // global-shortcut it is 0, yet the default set itself must still exist.
  const Row rows[] = {
      {"core", 0, 9},           {"core:app", 28, 7},   {"core:event", 8, 4},
      {"core:image", 10, 5},    {"core:menu", 44, 22}, {"core:path", 16, 8},
      {"core:resources", 2, 1}, {"core:tray", 22, 11}, {"core:webview", 36, 4},
      {"core:window", 152, 26}, {"dialog", 10, 3},     {"global-shortcut", 10, 0},
      {"notification", 32, 16}, {"shell", 10, 1},
  };
  std::size_t total = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.key);
    const PermissionManifest& manifest = manifests().at(row.key);
    EXPECT_EQ(manifest.permissions.size(), row.permissions);
    // The lines below dereference default_set, so a missing one has to stop the test here.
    ASSERT_TRUE(manifest.default_set.has_value());
    EXPECT_EQ(manifest.default_set->identifier, "default");
    EXPECT_EQ(manifest.default_set->description, "");
    EXPECT_EQ(manifest.default_set->members.size(), row.default_members);
    EXPECT_THAT(manifest.sets, IsEmpty());
    EXPECT_FALSE(manifest.global_scope_schema.has_value());
    total += manifest.permissions.size();
  }
  EXPECT_EQ(total, 380u);
}

// Every entry names one command on its own side, spelled by its identifier; nothing else is set.
TEST(PermissionManifests, EveryEntryFollowsTheRule) {
  for (const auto& [key, manifest] : manifests()) {
    // Starts again for each manifest: within one, the walk must give all the allow entries before
    // the first deny entry.
    bool seen_deny = false;
    for (const auto& [identifier, permission] : manifest.permissions) {
      SCOPED_TRACE(key + " " + identifier);
      EXPECT_EQ(permission.identifier, identifier);
      EXPECT_EQ(identifier.find('_'), std::string::npos);
      EXPECT_FALSE(permission.description.has_value());
      EXPECT_FALSE(permission.scope.allow.has_value());
      EXPECT_FALSE(permission.scope.deny.has_value());
      EXPECT_FALSE(permission.platforms.has_value());
      EXPECT_FALSE(permission.version.has_value());
      const bool allow = identifier.starts_with("allow-");
      // The prefix decides which list is read and how many characters are cut off below, so an
      // identifier with neither prefix ends the test.
      ASSERT_TRUE(allow || identifier.starts_with("deny-"));
      if (allow) {
        EXPECT_FALSE(seen_deny) << "an allow entry after a deny entry";
      }
      seen_deny = seen_deny || !allow;
      // For "deny-close" the named list is commands_denied and must hold one command, while
      // commands_allowed must be empty.
      const auto& named = allow ? permission.commands_allowed : permission.commands_denied;
      const auto& other = allow ? permission.commands_denied : permission.commands_allowed;
      ASSERT_EQ(named.size(), 1u);
      EXPECT_THAT(other, IsEmpty());
      // Cuts off "allow-" (6 characters) or "deny-" (5), so "allow-set-title" leaves "set-title".
      std::string spelled = identifier.substr(allow ? 6 : 5);
      // In the dialog manifest, ask and confirm both stand for the command "message", so their
      // spelling cannot match it. The continue also passes over the partner check below.
      if (key == "dialog" && (spelled == "ask" || spelled == "confirm")) {
        EXPECT_EQ(named[0], "message");
        continue;
      }
      // Works on a copy, because the unchanged name is still needed for the partner check:
      // "set_title" becomes "set-title" and must equal the rest of the identifier.
      std::string command = named[0];
      for (char& c : command) {
        if (c == '_')
          c = '-';
      }
      EXPECT_EQ(command, spelled);
      // The pair partner exists and names the same command.
      const PermissionEntry* partner = entry(key, (allow ? "deny-" : "allow-") + spelled);
      ASSERT_NE(partner, nullptr);
      // The partner holds the command on the opposite side: for "allow-close" that is the
      // commands_denied list of "deny-close".
      EXPECT_EQ(allow ? partner->commands_denied : partner->commands_allowed, named);
    }
  }
}

TEST(PermissionManifests, DefaultSetsNameOnlyTheirOwnAllowEntries) {
  for (const auto& [key, manifest] : manifests()) {
    // The members of "core" name the default sets of other manifests, not allow entries, so they
    // are checked separately below.
    if (key == "core")
      continue;
    for (const std::string& member : manifest.default_set->members) {
      SCOPED_TRACE(key + " " + member);
      EXPECT_TRUE(member.starts_with("allow-"));
      EXPECT_TRUE(manifest.permissions.contains(member));
    }
    // Members are kept in a list that could hold a name twice. A set drops repeats, so equal sizes
    // prove there are none.
    std::set<std::string> unique(manifest.default_set->members.begin(),
                                 manifest.default_set->members.end());
    EXPECT_EQ(unique.size(), manifest.default_set->members.size()) << key;
  }
  const PermissionManifest& core = manifests().at("core");
  EXPECT_THAT(core.permissions, IsEmpty());
  // This order is neither alphabetical nor that of the manifest keys, so sorting the members would
  // break the test.
  EXPECT_THAT(core.default_set->members,
              ElementsAre("core:path:default", "core:event:default", "core:window:default",
                          "core:webview:default", "core:app:default", "core:image:default",
                          "core:resources:default", "core:menu:default", "core:tray:default"));
  for (const std::string& member : core.default_set->members) {
    // Removing the 8 characters of ":default" turns "core:path:default" into "core:path", which
    // must be a manifest key with a default set of its own.
    std::string module = member.substr(0, member.size() - std::string(":default").size());
    EXPECT_TRUE(manifests().at(module).default_set.has_value()) << member;
  }
}

TEST(PermissionManifests, DefaultSetsKeepTheirStoredOrder) {
  // Returns a copy of the list, which the callers below can keep in a local variable.
  auto members = [](const std::string& key) { return manifests().at(key).default_set->members; };
  EXPECT_THAT(members("core:app"),
              ElementsAre("allow-version", "allow-name", "allow-shell-version", "allow-identifier",
                          "allow-bundle-type", "allow-register-listener", "allow-remove-listener"));
  EXPECT_THAT(members("core:event"),
              ElementsAre("allow-listen", "allow-unlisten", "allow-emit", "allow-emit-to"));
  EXPECT_THAT(members("core:webview"),
              ElementsAre("allow-get-all-webviews", "allow-webview-position", "allow-webview-size",
                          "allow-internal-toggle-devtools"));
  EXPECT_THAT(members("dialog"), ElementsAre("allow-message", "allow-save", "allow-open"));
  EXPECT_THAT(members("shell"), ElementsAre("allow-open"));
  EXPECT_THAT(members("global-shortcut"), IsEmpty());
  const auto window = members("core:window");
  // The size is asserted first because the lines below index into the list. Only a few positions
  // are compared here, not all 26 names.
  ASSERT_EQ(window.size(), 26u);
  EXPECT_EQ(window.front(), "allow-get-all-windows");
  EXPECT_EQ(window[1], "allow-scale-factor");
  EXPECT_EQ(window.back(), "allow-internal-toggle-maximize");
  const auto notification = members("notification");
  ASSERT_EQ(notification.size(), 16u);
  EXPECT_EQ(notification.front(), "allow-is-permission-granted");
  EXPECT_EQ(notification[10], "allow-show");
  EXPECT_EQ(notification.back(), "allow-permission-state");
  // Every notification command is in its default set.
  for (const auto& [identifier, permission] : manifests().at("notification").permissions) {
    if (identifier.starts_with("allow-")) {
      EXPECT_THAT(notification, ::testing::Contains(identifier));
    }
  }
}

// The cases one slip in a hand-written table would get wrong.
TEST(PermissionManifests, SpecificEntries) {
  struct Row {
    std::string key;
    std::string identifier;
    std::vector<std::string> allowed;  // empty: the entry must deny `denied`
    std::vector<std::string> denied;
    bool in_default_set;
  };
  // Many rows are near twins that must not be swapped: "toggle_maximize" is outside the default
  // set while "internal_toggle_maximize" is in it, and "title" is in while "set_title" is out.
  const Row rows[] = {
      {"core:resources", "allow-close", {"close"}, {}, true},
      {"core:resources", "deny-close", {}, {"close"}, false},
      {"core:app", "deny-remove-data-store", {}, {"remove_data_store"}, false},
      {"core:app", "allow-remove-data-store", {"remove_data_store"}, {}, false},
      {"core:app", "allow-shell-version", {"shell_version"}, {}, true},
      {"core:menu",
       "allow-set-as-windows-menu-for-nsapp",
       {"set_as_windows_menu_for_nsapp"},
       {},
       true},
      {"core:tray", "allow-set-show-menu-on-left-click", {"set_show_menu_on_left_click"}, {}, true},
      {"core:window", "allow-toggle-maximize", {"toggle_maximize"}, {}, false},
      {"core:window", "allow-internal-toggle-maximize", {"internal_toggle_maximize"}, {}, true},
      {"core:window", "allow-title", {"title"}, {}, true},
      {"core:window", "allow-theme", {"theme"}, {}, true},
      {"core:window", "allow-set-title", {"set_title"}, {}, false},
      {"core:window", "allow-set-theme", {"set_theme"}, {}, false},
      {"core:window", "allow-set-size", {"set_size"}, {}, false},
      {"core:window", "allow-set-size-constraints", {"set_size_constraints"}, {}, false},
      {"core:window",
       "allow-set-visible-on-all-workspaces",
       {"set_visible_on_all_workspaces"},
       {},
       false},
      {"core:window",
       "deny-set-visible-on-all-workspaces",
       {},
       {"set_visible_on_all_workspaces"},
       false},
      {"core:webview", "allow-print", {"print"}, {}, false},
      {"core:webview", "deny-print", {}, {"print"}, false},
      {"core:webview", "allow-webview-position", {"webview_position"}, {}, true},
      {"core:webview", "allow-set-webview-position", {"set_webview_position"}, {}, false},
      {"core:webview", "allow-create-webview", {"create_webview"}, {}, false},
      {"core:webview", "allow-create-webview-window", {"create_webview_window"}, {}, false},
      {"core:webview", "allow-internal-toggle-devtools", {"internal_toggle_devtools"}, {}, true},
      {"dialog", "allow-ask", {"message"}, {}, false},
      {"dialog", "allow-confirm", {"message"}, {}, false},
      {"dialog", "deny-confirm", {}, {"message"}, false},
      {"dialog", "deny-message", {}, {"message"}, false},
      {"dialog", "allow-open", {"open"}, {}, true},
      {"shell", "allow-open", {"open"}, {}, true},
      {"shell", "allow-stdin-write", {"stdin_write"}, {}, false},
      {"shell", "allow-execute", {"execute"}, {}, false},
      {"global-shortcut", "allow-register", {"register"}, {}, false},
      {"global-shortcut", "allow-register-all", {"register_all"}, {}, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.key + " " + row.identifier);
    const PermissionEntry* found = entry(row.key, row.identifier);
    ASSERT_NE(found, nullptr);
    // Both lists are compared whole, so an empty list in a row also proves that the entry has
    // nothing on that side.
    EXPECT_EQ(found->commands_allowed, row.allowed);
    EXPECT_EQ(found->commands_denied, row.denied);
    const auto& members = manifests().at(row.key).default_set->members;
    // Compares membership with the expected flag, so a name wrongly added to the default set fails
    // just as a missing one does.
    EXPECT_EQ(std::find(members.begin(), members.end(), row.identifier) != members.end(),
              row.in_default_set);
  }
}

TEST(PermissionManifests, LookupsThatFindNothing) {
  // Each pair has a valid key, so the null comes from the identifier alone. Matching is exact: a
  // capital letter, an underscore or a missing final "s" is enough to find nothing.
  const std::pair<std::string, std::string> absent[] = {
      {"core:window", "default"},          // names only the default set
      {"core:window", "allow-set_title"},  // underscores are never in identifiers
      {"core:webview", "allow-get_all_webviews"},
      {"dialog", "allow-ask-message"},
      {"core:window", "allow-set-size-constraint"},
      {"core:window", "Allow-title"},
  };
  for (const auto& [key, identifier] : absent) {
    EXPECT_EQ(entry(key, identifier), nullptr) << key << " " << identifier;
  }
  // No dialog entry names a command "ask" or "confirm".
  for (const auto& [identifier, permission] : manifests().at("dialog").permissions) {
    // Looks at the allowed and the denied side alike, since either could carry the wrong command
    // name.
    for (const auto& list : {permission.commands_allowed, permission.commands_denied}) {
      for (const std::string& command : list) {
        EXPECT_NE(command, "ask");
        EXPECT_NE(command, "confirm");
      }
    }
  }
}

TEST(PermissionManifests, WindowIdentifiersFollowTheCommandList) {
  // Entries are walked in identifier order, spelled with hyphens, while the collected commands are
  // spelled with underscores. Both characters sort before the lowercase letters, so the two orders
  // agree.
  const PermissionManifest& window = manifests().at("core:window");
  std::vector<std::string> allow;
  for (const auto& [identifier, permission] : window.permissions) {
    if (identifier.starts_with("allow-"))
      allow.push_back(permission.commands_allowed[0]);
  }
  // Half of the 152 entries of core:window, one allow entry for each command.
  ASSERT_EQ(allow.size(), 76u);
  EXPECT_TRUE(std::is_sorted(allow.begin(), allow.end()));
  auto before = [&](const std::string& a, const std::string& b) {
    return std::find(allow.begin(), allow.end(), a) < std::find(allow.begin(), allow.end(), b);
  };
  // The names first differ after "set_max", where '_' (0x5F) sorts before 'i' (0x69), so the
  // shorter word comes first.
  EXPECT_TRUE(before("set_max_size", "set_maximizable"));
  EXPECT_TRUE(before("set_min_size", "set_minimizable"));
  std::size_t longest = 0;
  for (const auto& [identifier, permission] : window.permissions) {
    longest = std::max(longest, identifier.size());
  }
  // The prefix "allow-" gives 6 characters and "set-visible-on-all-workspaces" 29, together 35.
  // The deny form is one shorter, so it cannot be the longest.
  EXPECT_EQ(longest, std::string("allow-set-visible-on-all-workspaces").size());
  EXPECT_EQ(longest, 35u);
  std::size_t set_commands = std::count_if(
      allow.begin(), allow.end(), [](const std::string& c) { return c.starts_with("set_"); });
  EXPECT_EQ(set_commands, 36u);
}

TEST(PermissionManifests, TwoBuildsAreEqual) {
  // Calls the builder directly, because manifests() would only return the same instance again. The
  // comparison is by value.
  EXPECT_EQ(build_permission_manifests(), manifests());
}

}  // namespace
}  // namespace zefu_screenshot::manifest
