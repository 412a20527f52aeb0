/*
 * Describes the windows the shell may create, as plain data without behaviour beyond a few
 * accessors. WindowDefinition gathers all settings of one window, and the smaller types above it
 * are the values of single settings. Settings with a fixed fallback carry it as an initializer,
 * while std::optional marks those for which "not given" must stay distinct from every real value.
 * All the structs compare member by member, so definitions can be tested for equality as a whole.
 */
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "manifest/parsed_url.h"

namespace zefu_screenshot::manifest {

struct Color {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
  // Starts at 255 while the others start at 0, so Color{10, 20, 30} ends up as 10, 20, 30, 255.
  std::uint8_t a = 255;
  bool operator==(const Color&) const = default;
};

// What a window shows: a file among the application's own, or an outside page.
struct WindowUrl {
  struct App {
    std::filesystem::path path;
    bool operator==(const App&) const = default;
  };
  struct External {
    ParsedUrl url;
    bool operator==(const External&) const = default;
  };
  // Exactly one kind is held at a time, so app_path() and external_url() never both give a result.
  std::variant<App, External> target = App{"index.html"};

  // The application file's path ("index.html"), or none for an outside page.
  std::optional<std::string> app_path() const {
    // generic_string() writes "/" between path parts on every platform, as a URL needs, even where
    // the native separator is "\".
    if (const auto* app = std::get_if<App>(&target))
      return app->path.generic_string();
    return std::nullopt;
  }
  // Null for an application file. The pointer leads into this object, so it is valid only while
  // the WindowUrl lives and its target is not replaced.
  const ParsedUrl* external_url() const {
    const auto* external = std::get_if<External>(&target);
    return external ? &external->url : nullptr;
  }
  bool operator==(const WindowUrl&) const = default;
};

struct LogicalSize {
  double width = 0;
  double height = 0;
  bool operator==(const LogicalSize&) const = default;
};

struct LogicalPosition {
  double x = 0;
  double y = 0;
  bool operator==(const LogicalPosition&) const = default;
};

// Keep the window within the screen; with a margin when one is given.
struct PreventOverflow {
  // Empty means no margin was given; the presence of PreventOverflow itself is what asks for the
  // limit.
  std::optional<LogicalSize> margin;
  bool operator==(const PreventOverflow&) const = default;
};

enum class Theme : std::uint8_t { kLight, kDark };
enum class TitleBarStyle : std::uint8_t { kVisible, kTransparent, kOverlay };
enum class BackgroundThrottling : std::uint8_t { kDisabled, kSuspend, kThrottle };
enum class ScrollBarStyle : std::uint8_t { kDefault, kFluentOverlay };
enum class WindowEffect : std::uint8_t { kMica, kMicaDark, kMicaLight, kTabbed, kAcrylic, kBlur };
enum class WindowEffectState : std::uint8_t { kFollowsWindowActiveState, kActive, kInactive };

struct WindowEffects {
  std::vector<WindowEffect> effects;
  // Each of these three can be left out on its own, whatever the list of effects holds.
  std::optional<WindowEffectState> state;
  std::optional<double> radius;
  std::optional<Color> color;
  bool operator==(const WindowEffects&) const = default;
};

// One window the shell may create. Member initializers are the values the shell assumes for a
// setting that a definition leaves out.
struct WindowDefinition {
  std::string label = "main";
  bool create = true;
  WindowUrl url;
  std::optional<std::string> user_agent;
  bool drag_drop_enabled = true;
  bool center = false;
  // x and y are separate optionals: 0 is a real coordinate and differs from no position, and one
  // may be given without the other.
  std::optional<double> x;
  std::optional<double> y;
  double width = 800;
  double height = 600;
  // Each limit stands alone, and nothing here checks that a minimum stays below its maximum or
  // that width and height lie between them.
  std::optional<double> min_width;
  std::optional<double> min_height;
  std::optional<double> max_width;
  std::optional<double> max_height;
  std::optional<PreventOverflow> prevent_overflow;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  std::string title;
  bool fullscreen = false;
  bool focus = true;
  bool focusable = true;
  bool transparent = false;
  bool maximized = false;
  bool visible = true;
  bool decorations = true;
  bool always_on_bottom = false;
  bool always_on_top = false;
  bool visible_on_all_workspaces = false;
  bool content_protected = false;
  bool skip_taskbar = false;
  std::optional<std::string> window_classname;
  // Without a value no theme is chosen, which neither kLight nor kDark could express.
  std::optional<Theme> theme;
  TitleBarStyle title_bar_style = TitleBarStyle::kVisible;
  std::optional<LogicalPosition> traffic_light_position;
  bool hidden_title = false;
  bool accept_first_mouse = false;
  std::optional<std::string> tabbing_identifier;
  std::optional<std::string> additional_browser_args;
  bool shadow = true;
  std::optional<WindowEffects> window_effects;
  bool incognito = false;
  std::optional<std::string> parent;
  std::optional<ParsedUrl> proxy_url;
  bool zoom_hotkeys_enabled = false;
  bool browser_extensions_enabled = false;
  bool use_https_scheme = false;
  // Three states: on, off, or not stated.
  std::optional<bool> devtools;
  std::optional<Color> background_color;
  std::optional<BackgroundThrottling> background_throttling;
  bool javascript_disabled = false;
  bool allow_link_preview = true;
  bool disable_input_accessory_view = false;
  std::optional<std::filesystem::path> data_directory;
  // Exactly 16 bytes by type, so an identifier of another length cannot be stored.
  std::optional<std::array<std::uint8_t, 16>> data_store_identifier;
  ScrollBarStyle scroll_bar_style = ScrollBarStyle::kDefault;

  // Being defaulted, it takes in a newly added member by itself, provided that member's type has
  // an operator== too.
  bool operator==(const WindowDefinition&) const = default;
};

}  // namespace zefu_screenshot::manifest
