/*
 * Plain value types for permission manifests, and the function that builds them all. A
 * PermissionManifests map leads from a key to one manifest, whose sets refer to permissions by
 * identifier and not by pointer, so a member name has to be looked up before its PermissionEntry
 * can be read. Each type compares by value, member by member, so whole manifests can be tested for
 * equality.
 */
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace zefu_screenshot::manifest {

struct PermissionSet {
  std::string identifier;
  std::string description;
  // Permission identifiers of the same manifest; in "core", "<manifest key>:<set identifier>".
  std::vector<std::string> members;
  bool operator==(const PermissionSet&) const = default;
};

struct PermissionScopes {
  // An absent list and a present but empty one are different values, and operator== tells them
  // apart.
  std::optional<std::vector<nlohmann::json>> allow;
  std::optional<std::vector<nlohmann::json>> deny;
  bool operator==(const PermissionScopes&) const = default;
};

struct PermissionEntry {
  std::string identifier;
  std::optional<std::string> description;
  std::vector<std::string> commands_allowed;
  std::vector<std::string> commands_denied;
  PermissionScopes scope;
  std::optional<std::vector<std::string>> platforms;
  std::optional<std::uint64_t> version;  // positive when present
  bool operator==(const PermissionEntry&) const = default;
};

struct PermissionManifest {
  std::optional<PermissionSet> default_set;
  std::map<std::string, PermissionEntry> permissions;
  std::map<std::string, PermissionSet> sets;
  std::optional<nlohmann::json> global_scope_schema;
  bool operator==(const PermissionManifest&) const = default;
};

// Keyed "core", "core:<module>" or a plugin's name; std::less<std::string> compares bytes.
using PermissionManifests = std::map<std::string, PermissionManifest>;

PermissionManifests build_permission_manifests();

}  // namespace zefu_screenshot::manifest
