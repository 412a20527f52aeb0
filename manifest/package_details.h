/*
 * Groups a package's name, version and descriptive texts into one comparable value; its views
 * borrow storage that must outlive it.
 */
#pragma once

#include <string>
#include <string_view>

#include "manifest/semantic_version.h"

namespace zefu_screenshot::manifest {

struct PackageDetails {
  std::string name;
  SemanticVersion version;
  std::string_view authors;  // constant data
  std::string_view description;
  std::string_view package_name;
  bool operator==(const PackageDetails&) const = default;
};

}  // namespace zefu_screenshot::manifest
