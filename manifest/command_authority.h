#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "manifest/permission_manifests.h"

namespace zefu_screenshot::manifest {

// A shell-wildcard pattern that must match a whole label.
class GlobPattern {
 public:
  explicit GlobPattern(std::string pattern) : pattern_(std::move(pattern)) {}
  bool matches(std::string_view label) const;
  const std::string& text() const { return pattern_; }
  bool operator==(const GlobPattern&) const = default;

 private:
  std::string pattern_;
};

// Content the shell serves itself.
struct LocalExecution {
  bool operator==(const LocalExecution&) const = default;
};
// A page loaded from outside; for a grant, `url` is a pattern over the page's URL.
struct RemoteExecution {
  std::string url;
  bool operator==(const RemoteExecution&) const = default;
};
using ExecutionContext = std::variant<LocalExecution, RemoteExecution>;

struct CommandGrant {
  ExecutionContext context = LocalExecution{};
  std::vector<GlobPattern> windows;
  std::vector<GlobPattern> webviews;
  std::optional<std::uint64_t> scope_key;
  bool operator==(const CommandGrant&) const = default;
};

// Key: "plugin:<module>|<command>".
using CommandGrants = std::map<std::string, std::vector<CommandGrant>>;

struct ScopeValues {
  std::vector<nlohmann::json> allow;
  std::vector<nlohmann::json> deny;
  bool operator==(const ScopeValues&) const = default;
};

struct ResolvedCapability {
  CommandGrants allowed_commands;
  CommandGrants denied_commands;
  std::map<std::uint64_t, ScopeValues> command_scope;
  std::map<std::string, ScopeValues> global_scope;
  bool has_app_acl = false;  // whether commands without "plugin:" need a grant
};

ResolvedCapability build_resolved_capability();

struct ScopeStore {
  std::map<std::uint64_t, ScopeValues> command_scope;
  std::map<std::string, ScopeValues> global_scope;
  std::map<std::uint64_t, std::vector<nlohmann::json>> command_cache;
  std::vector<nlohmann::json> global_scope_cache;
};

class CommandAuthority {
 public:
  CommandAuthority(PermissionManifests manifests, ResolvedCapability capability);

  // The grants under which `command` may run for this caller, or the refusal text the page gets.
  // A command without the "plugin:" prefix passes with no grants unless application commands
  // are under the tables.
  std::expected<std::vector<const CommandGrant*>, std::string> resolve_access(
      std::string_view command, std::string_view window_label, std::string_view webview_label,
      const ExecutionContext& caller) const;

  const PermissionManifests& manifests() const { return manifests_; }
  const CommandGrants& allowed_commands() const { return allowed_commands_; }
  const CommandGrants& denied_commands() const { return denied_commands_; }
  const ScopeStore& scope() const { return scope_; }
  bool has_app_acl() const { return has_app_acl_; }

 private:
  PermissionManifests manifests_;
  CommandGrants allowed_commands_;
  CommandGrants denied_commands_;
  ScopeStore scope_;
  bool has_app_acl_;
};

}  // namespace zefu_screenshot::manifest
