#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace zefu_screenshot::manifest {

// major.minor.patch[-pre-release][+build-metadata]
struct SemanticVersion {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::string pre_release;     // without the "-"; empty when there is none
  std::string build_metadata;  // without the "+"; empty when there is none

  std::string to_string() const;
  bool operator==(const SemanticVersion&) const = default;
};

std::expected<SemanticVersion, std::string> parse_semantic_version(std::string_view text);

}  // namespace zefu_screenshot::manifest
