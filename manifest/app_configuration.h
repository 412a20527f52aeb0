/*
 * Holds the settings of an application as plain value types: its windows and security, its build
 * steps and its packaging for the platforms. AppConfiguration is the root and owns the rest by
 * value, so copying it copies the whole tree. Default member initialisers carry the starting
 * values, and build_app_context overrides only a few of them, so a default changed here can change
 * the built context. Equality is memberwise, and a new field joins it by itself provided its own
 * type can be compared.
 */
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "manifest/parsed_url.h"
#include "manifest/window_definition.h"

namespace zefu_screenshot::manifest {

struct AssetProtocolSettings {
  bool enable = false;
  std::vector<std::filesystem::path> scope;
  bool operator==(const AssetProtocolSettings&) const = default;
};

// How the page reaches the shell: directly, or through an isolating frame served from a folder.
struct PlainPattern {
  bool operator==(const PlainPattern&) const = default;
};
struct IsolationPattern {
  std::filesystem::path dir;
  bool operator==(const IsolationPattern&) const = default;
};
using AppPattern = std::variant<PlainPattern, IsolationPattern>;

// As it starts, this means no policy, no extra headers, the plain pattern and no capabilities.
// build_app_context leaves all of it alone, so these initialisers end up in the context.
struct SecuritySettings {
  std::optional<std::string> csp;
  std::optional<std::string> dev_csp;
  std::optional<std::map<std::string, std::string>> headers;
  // Off, or the list of policy directives the shell must leave alone.
  std::variant<bool, std::vector<std::string>> dangerous_disable_asset_csp_modification = false;
  AssetProtocolSettings asset_protocol;
  AppPattern pattern = PlainPattern{};
  bool freeze_prototype = false;
  // Kept as raw JSON: nothing here checks the shape of an entry.
  std::vector<nlohmann::json> capabilities;
  bool operator==(const SecuritySettings&) const = default;
};

struct TrayIconConfig {
  std::optional<std::string> id;
  std::filesystem::path icon_path;
  bool icon_as_template = false;
  bool menu_on_left_click = true;
  std::optional<std::string> title;
  std::optional<std::string> tooltip;
  bool operator==(const TrayIconConfig&) const = default;
};

struct AppSection {
  // Starts empty; build_app_context appends the one main window.
  std::vector<WindowDefinition> windows;
  SecuritySettings security;
  std::optional<TrayIconConfig> tray_icon;
  bool with_global_api = false;
  bool macos_private_api = false;
  bool enable_gtk_app_id = false;
  bool operator==(const AppSection&) const = default;
};

struct BuildSettings {
  // Already parsed: build_app_context runs parse_url first and throws when the text is refused.
  std::optional<ParsedUrl> dev_url;
  std::optional<std::filesystem::path> frontend_dist;
  std::optional<std::string> runner;
  // Absent and empty are two values here: an unset list compares unequal to a list with no
  // entries.
  std::optional<std::vector<std::string>> features;
  std::optional<std::string> before_dev_command;
  std::optional<std::string> before_build_command;
  std::optional<std::string> before_bundle_command;
  std::vector<std::filesystem::path> additional_watch_folders;
  bool remove_unused_commands = false;
  bool operator==(const BuildSettings&) const = default;
};

// How an installer provides the web-view runtime.
struct SkipWebviewInstall {
  bool operator==(const SkipWebviewInstall&) const = default;
};
// Has the same member as the two types after it, but they must stay separate: the variant tells
// the modes apart by type, and equal silent flags in different modes still compare unequal.
struct DownloadBootstrapper {
  bool silent = true;
  bool operator==(const DownloadBootstrapper&) const = default;
};
struct EmbedBootstrapper {
  bool silent = true;
  bool operator==(const EmbedBootstrapper&) const = default;
};
struct OfflineInstaller {
  bool silent = true;
  bool operator==(const OfflineInstaller&) const = default;
};
struct FixedRuntime {
  std::filesystem::path path;
  bool operator==(const FixedRuntime&) const = default;
};
using WebviewInstallMode = std::variant<SkipWebviewInstall, DownloadBootstrapper, EmbedBootstrapper,
                                        OfflineInstaller, FixedRuntime>;

struct WindowsBundleSettings {
  // Given explicitly, since a default-built variant would take its first alternative,
  // SkipWebviewInstall. The designated initialiser needs DownloadBootstrapper to stay an
  // aggregate, so giving that struct a constructor would break this line.
  WebviewInstallMode webview_install_mode = DownloadBootstrapper{.silent = true};
  bool allow_downgrades = true;
  bool tsp = false;
  std::optional<std::string> digest_algorithm;
  std::optional<std::string> certificate_thumbprint;
  std::optional<std::string> timestamp_url;
  std::optional<nlohmann::json> msi_installer;
  std::optional<nlohmann::json> exe_installer;
  std::optional<std::string> sign_command;
  bool operator==(const WindowsBundleSettings&) const = default;
};

// Extra files of a package: destination inside the package -> source.
using PackageFiles = std::map<std::filesystem::path, std::filesystem::path>;

struct DebSettings {
  std::optional<std::vector<std::string>> depends;
  // Keyed by destination, so one place in the package has a single source, while one source may go
  // to several places.
  PackageFiles files;
  std::optional<std::string> section;
  std::optional<std::string> priority;
  bool operator==(const DebSettings&) const = default;
};

// kNone is a value of its own; RpmSettings leaves its optional empty when nothing was chosen.
enum class RpmCompression : std::uint8_t { kGzip, kZstd, kXz, kBzip2, kNone };

struct RpmSettings {
  std::string release = "1";
  std::uint32_t epoch = 0;
  std::optional<RpmCompression> compression;
  PackageFiles files;
  std::optional<std::vector<std::string>> depends;
  std::optional<std::string> pre_install_script;
  std::optional<std::string> post_install_script;
  std::optional<std::string> pre_remove_script;
  std::optional<std::string> post_remove_script;
  bool operator==(const RpmSettings&) const = default;
};

struct AppImageSettings {
  bool bundle_media_framework = false;
  PackageFiles files;
  bool operator==(const AppImageSettings&) const = default;
};

struct LinuxBundleSettings {
  AppImageSettings appimage;
  DebSettings deb;
  RpmSettings rpm;
  bool operator==(const LinuxBundleSettings&) const = default;
};

struct DmgSettings {
  std::optional<std::filesystem::path> background;
  std::optional<LogicalPosition> window_position;
  // The two positions below are even about the middle: 180 and 480 each lie 150 from 330, half of
  // 660, and both stand at 170. Changing one of these numbers alone upsets the symmetry.
  LogicalSize window_size{660, 400};
  LogicalPosition app_position{180, 170};
  LogicalPosition application_folder_position{480, 170};
  bool operator==(const DmgSettings&) const = default;
};

struct MacosBundleSettings {
  // Starts with a value although optional, so having none takes an explicit reset.
  std::optional<std::string> minimum_system_version = "10.13";
  PackageFiles files;
  std::optional<std::string> signing_identity;
  std::optional<std::filesystem::path> entitlements;
  DmgSettings dmg;
  bool operator==(const MacosBundleSettings&) const = default;
};

struct IosBundleSettings {
  std::string minimum_system_version = "14.0";
  std::optional<std::string> development_team;
  bool operator==(const IosBundleSettings&) const = default;
};

struct AndroidBundleSettings {
  std::uint32_t min_sdk_version = 24;
  std::optional<std::uint32_t> version_code;
  bool auto_increment_version_code = false;
  bool operator==(const AndroidBundleSettings&) const = default;
};

struct BundleSettings {
  bool active = false;
  bool create_updater_artifacts = false;
  bool use_local_tools_dir = false;
  std::vector<std::string> icon;
  std::optional<std::string> publisher;
  std::optional<std::string> homepage;
  std::optional<std::string> copyright;
  std::optional<std::string> category;
  std::optional<std::string> license;
  std::optional<std::string> short_description;
  std::optional<std::string> long_description;
  std::optional<std::vector<std::string>> external_bin;
  std::optional<std::vector<std::string>> resources;
  std::optional<std::vector<nlohmann::json>> file_associations;
  std::optional<std::vector<std::string>> targets;  // absent: every kind of the platform
  WindowsBundleSettings windows;
  // GCC and Clang predefine linux as a macro in their GNU modes, so a member of that plain name
  // would not compile there.
  LinuxBundleSettings linux_packages;
  MacosBundleSettings macos;
  IosBundleSettings ios;
  AndroidBundleSettings android;
  bool operator==(const BundleSettings&) const = default;
};

struct AppConfiguration {
  std::optional<std::string> schema;
  std::optional<std::string> product_name;
  std::optional<std::string> main_binary_name;
  std::optional<std::string> version;
  // Not optional, unlike the texts above: until it is set it is simply an empty string.
  std::string identifier;
  AppSection app;
  BuildSettings build;
  BundleSettings bundle;
  std::map<std::string, nlohmann::json> plugins;
  bool operator==(const AppConfiguration&) const = default;
};

}  // namespace zefu_screenshot::manifest
