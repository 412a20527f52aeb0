#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/app_builder.h"
#include "platform/dialogs.h"
#include "platform/global_hotkeys.h"
#include "platform/image.h"
#include "platform/image_encoder.h"
#include "platform/notifier.h"
#include "platform/screen_capture.h"
#include "platform/tray.h"

namespace zefu_screenshot::platform::linux_x11 {

// What the shell hands out to the service's handlers, opened once when the application starts.
struct Services {
  std::unique_ptr<Notifier> notifier;
  std::unique_ptr<GlobalHotkeys> hotkeys;
  std::unique_ptr<ScreenCapture> screen_capture;
  std::unique_ptr<ImageEncoder> image_encoder;
  std::unique_ptr<Tray> tray;
  std::unique_ptr<Dialogs> dialogs;
};

// What start-up asked for: the plugins it installed and the name the services show.
struct ServiceRequest {
  std::string product_name;
  // Whose the notifications are: the desktop entry's name (the identifier) and the icon.
  std::string desktop_entry{};
  std::optional<ImageView> icon{};
  bool notification = false;
  // None: the global hot-key plugin was not installed.
  std::optional<std::function<void(const HotkeyEvent&)>> on_hotkey;
};

// Opens the real service for each need, or a stand-in that fails with the reason when it cannot
// be had (no X connection of its own, no notification bus, plugin not installed), so a missing
// tray host or X extension does not keep the window from working. Needs GTK initialised.
Services open_services(const ServiceRequest& request);

// The one place that picks the platform: the GTK shell over the services of open_services().
std::unique_ptr<AppBuilder> load_platform();

}  // namespace zefu_screenshot::platform::linux_x11
