/*
 * Decides whether a command may run for a given window, webview and caller. The constructor takes
 * over the grant tables and gathers the allowed scope values into caches; resolve_access reads
 * only the tables. It looks a command up among the denials first and the grants after, and an
 * entry counts when it fits both the caller's context and one of the two labels.
 */
#include "manifest/command_authority.h"

#include <fnmatch.h>

#include <algorithm>

namespace zefu_screenshot::manifest {
namespace {

constexpr std::string_view kPluginPrefix = "plugin:";

// Local grants fit local callers and remote grants remote ones, never across. A remote grant's
// address is a glob pattern tested against the caller's.
bool context_matches(const ExecutionContext& grant, const ExecutionContext& caller) {
  if (std::holds_alternative<LocalExecution>(grant)) {
    return std::holds_alternative<LocalExecution>(caller);
  }
  const auto* remote_caller = std::get_if<RemoteExecution>(&caller);
  return remote_caller != nullptr &&
         GlobPattern(std::get<RemoteExecution>(grant).url).matches(remote_caller->url);
}

bool any_matches(const std::vector<GlobPattern>& patterns, std::string_view label) {
  return std::ranges::any_of(
      patterns, [label](const GlobPattern& pattern) { return pattern.matches(label); });
}

}  // namespace

bool GlobPattern::matches(std::string_view label) const {
  // fnmatch compares whole strings; a label holding a NUL can match nothing.
  if (label.find('\0') != std::string_view::npos)
    return false;
  // With no flags set, * also crosses slashes, so main* matches main/a as well as main-2.
  return fnmatch(pattern_.c_str(), std::string(label).c_str(), 0) == 0;
}

CommandAuthority::CommandAuthority(PermissionManifests manifests, ResolvedCapability capability)
    : manifests_(std::move(manifests)),
      allowed_commands_(std::move(capability.allowed_commands)),
      denied_commands_(std::move(capability.denied_commands)),
      has_app_acl_(capability.has_app_acl) {
  scope_.command_scope = std::move(capability.command_scope);
  scope_.global_scope = std::move(capability.global_scope);
  for (const auto& [key, values] : scope_.command_scope) {
    std::vector<nlohmann::json>& cache = scope_.command_cache[key];
    cache.insert(cache.end(), values.allow.begin(), values.allow.end());
  }
  for (const auto& [module, values] : scope_.global_scope) {
    scope_.global_scope_cache.insert(scope_.global_scope_cache.end(), values.allow.begin(),
                                     values.allow.end());
  }
}

std::expected<std::vector<const CommandGrant*>, std::string> CommandAuthority::resolve_access(
    std::string_view command, std::string_view window_label, std::string_view webview_label,
    const ExecutionContext& caller) const {
  auto refused = [&] {
    return std::unexpected("Command " + std::string(command) + " not allowed by ACL");
  };
  // An empty list here is a success, not a refusal: no grant was needed. Callers must test the
  // expected, not the list's length.
  if (!command.starts_with(kPluginPrefix) && !has_app_acl_)
    return std::vector<const CommandGrant*>{};

  auto matching = [&](const CommandGrants& table) {
    std::vector<const CommandGrant*> found;
    auto entry = table.find(std::string(command));
    if (entry == table.end())
      return found;
    for (const CommandGrant& grant : entry->second) {
      if (!context_matches(grant.context, caller))
        continue;
      // One matching label is enough, but an entry with no patterns at all matches nobody.
      if (any_matches(grant.webviews, webview_label) || any_matches(grant.windows, window_label)) {
        // Points into the table held by this object, so the result must not outlive it.
        found.push_back(&grant);
      }
    }
    return found;
  };
  // Checked before the grants, so one matching denial outweighs any number of them.
  if (!matching(denied_commands_).empty())
    return refused();
  std::vector<const CommandGrant*> granted = matching(allowed_commands_);
  if (granted.empty())
    return refused();
  return granted;
}

}  // namespace zefu_screenshot::manifest
