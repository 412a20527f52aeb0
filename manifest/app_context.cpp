/*
 * Assembles the application context from constants compiled into the program. build_app_context
 * fills the configuration, the package details, the command authority and the window icon in local
 * variables, then moves them into the returned AppContext. Two texts are parsed on the way, the
 * development address and the version. If either is refused, build_failure writes the reason to
 * standard error and throws, so no half-built context gets out.
 */
#include "manifest/app_context.h"

#include <unistd.h>
#include <string_view>

#include "base/fatal.h"
#include "manifest/app_identity.h"
#include "manifest/default_window_icon.h"

namespace zefu_screenshot::manifest {
namespace {

using identity::kBundleIcon;
using identity::kDescription;
using identity::kIdentifier;
using identity::kPackageName;
using identity::kProductName;
using identity::kVersion;
constexpr std::string_view kAuthors = "you";
constexpr std::string_view kDevUrl = "http://localhost:1420/";
constexpr std::string_view kFrontendDist = "../dist";

// The description goes out here, on the thread that failed; the context thread's runner reports
// the failure itself once more when it joins.
[[noreturn]] void build_failure(const std::string& description) {
  // The line is put together first so that a single write() call can carry all of it, past any
  // stream buffering.
  std::string line = "zefu-screenshot: building the application context on thread '" +
                     current_thread_name() + "' failed: " + description + "\n";
  (void)!write(STDERR_FILENO, line.data(), line.size());
  throw ContextBuildError(description);
}

WindowDefinition main_window() {
  WindowDefinition window;
  window.label = "main";
  window.create = true;
  window.url.target = WindowUrl::App{"index.html"};
  window.title = std::string(kProductName);
  window.center = true;
  // Width and height stay above the minimums below, 560 over 520 and 710 over 670; keep it so when
  // changing either.
  window.width = 560;
  window.height = 710;
  window.min_width = 520;
  window.min_height = 670;
  window.resizable = false;
  window.maximizable = false;
  window.background_color = Color{245, 245, 245, 255};
  return window;
}

}  // namespace

AppContext build_app_context(EmbeddedPageAssets assets) {
  AppConfiguration configuration;
  configuration.product_name = std::string(kProductName);
  configuration.version = std::string(kVersion);
  configuration.identifier = std::string(kIdentifier);

  configuration.app.windows.push_back(main_window());

  auto dev_url = parse_url(kDevUrl);
  if (!dev_url)
    build_failure(dev_url.error());
  configuration.build.dev_url = std::move(*dev_url);
  configuration.build.frontend_dist = std::filesystem::path(kFrontendDist);
  configuration.bundle.icon.emplace_back(kBundleIcon);
  // The security settings, the platform bundle sections, the absent tray icon, the three flags
  // and the empty plugin map keep the values their types start with.

  auto asset_source = std::make_unique<AssetSource>(assets);

  PackageDetails package;
  package.name = std::string(kProductName);
  {
    std::string version_text(kVersion);
    auto version = parse_semantic_version(version_text);
    if (!version)
      build_failure(version.error());
    package.version = std::move(*version);
  }
  package.authors = kAuthors;
  package.description = kDescription;
  package.package_name = kPackageName;

  // Both results are moved into the authority, so neither may be read once it is built.
  PermissionManifests manifests = build_permission_manifests();
  ResolvedCapability capability = build_resolved_capability();
  CommandAuthority authority(std::move(manifests), std::move(capability));

  // One side length serves as both width and height, so the pixels must form a square of that
  // size.
  IconImage window_icon{.rgba = default_window_icon_rgba(),
                        .width = kDefaultWindowIconSize,
                        .height = kDefaultWindowIconSize};

  // The locals are moved from here, so anything that still needs to read them has to come before.
  return AppContext{
      .configuration = std::move(configuration),
      .package = std::move(package),
      .application_icon = std::nullopt,
      .window_icon = std::move(window_icon),
      .tray_image = std::nullopt,
      .command_authority = std::move(authority),
      .asset_source = std::move(asset_source),
      .plugin_scripts = std::nullopt,
  };
}

}  // namespace zefu_screenshot::manifest
