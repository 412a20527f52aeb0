/*
 * Assembles the set of platform services and hands the application builder the function that opens
 * them. A service that was not requested, or whose opening fails, is replaced by an object
 * carrying the reason, so callers get a usable pointer without testing for null. Hot keys and
 * screen capture are opened separately, and one can fail while the other works.
 */
#include "platform/linux/platform_loader.h"

#include "platform/linux/gtk_app_builder.h"
#include "platform/linux/gtk_dialogs.h"
#include "platform/linux/gtk_tray.h"
#include "platform/linux/libnotify_notifier.h"
#include "platform/linux/x11_hotkeys.h"
#include "platform/linux/x11_screen_capture.h"
#include "platform/png/png_encoder.h"
#include "platform/unavailable_services.h"

namespace zefu_screenshot::platform::linux_x11 {
namespace {

std::unique_ptr<Notifier> open_notifier(const ServiceRequest& request) {
  if (!request.notification)
    return std::make_unique<UnavailableNotifier>("the notification service is not installed");
  auto notifier = make_libnotify_notifier({.app_name = request.product_name,
                                           .desktop_entry = request.desktop_entry,
                                           .icon = request.icon});
  if (!notifier)
    return std::make_unique<UnavailableNotifier>(notifier.error());
  return std::move(*notifier);
}

std::unique_ptr<GlobalHotkeys> open_hotkeys(const ServiceRequest& request) {
  // An absent handler means the plugin was not installed, and no X connection is opened for it.
  if (!request.on_hotkey)
    return std::make_unique<UnavailableHotkeys>("the global hot-key service is not installed");
  auto hotkeys = X11Hotkeys::open(*request.on_hotkey);
  if (!hotkeys)
    return std::make_unique<UnavailableHotkeys>(hotkeys.error());
  return std::move(*hotkeys);
}

std::unique_ptr<ScreenCapture> open_screen_capture() {
  auto capture = X11ScreenCapture::open();
  if (!capture)
    return std::make_unique<UnavailableScreenCapture>(capture.error());
  return std::move(*capture);
}

}  // namespace

// Initialisers run in the order written, so the notifier is opened before the hot keys and the
// capture.
Services open_services(const ServiceRequest& request) {
  return Services{
      .notifier = open_notifier(request),
      .hotkeys = open_hotkeys(request),
      .screen_capture = open_screen_capture(),
      .image_encoder = make_png_encoder(),
      .tray = make_gtk_tray(),
      .dialogs = std::make_unique<GtkDialogs>(request.product_name),
  };
}

std::unique_ptr<AppBuilder> load_platform() {
  // The function itself is passed, not its result: nothing is opened here, since GTK need not be
  // initialised yet.
  return std::make_unique<GtkAppBuilder>(open_services);
}

}  // namespace zefu_screenshot::platform::linux_x11
