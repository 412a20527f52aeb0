#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "manifest/app_configuration.h"
#include "manifest/asset_source.h"
#include "manifest/command_authority.h"
#include "manifest/embedded_page_assets.h"
#include "manifest/icon_image.h"
#include "manifest/package_details.h"

namespace zefu_screenshot::manifest {

// A compiled-in text of the configuration that does not parse.
struct ContextBuildError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct AppContext {
  AppConfiguration configuration;
  PackageDetails package;
  std::optional<std::vector<std::uint8_t>> application_icon;
  std::optional<IconImage> window_icon;
  std::optional<IconImage> tray_image;
  CommandAuthority command_authority;
  std::unique_ptr<AssetSource> asset_source;
  std::optional<std::vector<std::string>> plugin_scripts;
};

// Builds the whole context from compiled-in values; keeps `assets` as the asset source.
// A compiled-in text that does not parse throws ContextBuildError (after writing its
// description to standard error).
AppContext build_app_context(EmbeddedPageAssets assets);

}  // namespace zefu_screenshot::manifest
