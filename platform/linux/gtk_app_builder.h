#pragma once

#include <functional>
#include <optional>

#include "platform/app_builder.h"
#include "platform/linux/platform_loader.h"

namespace zefu_screenshot::platform::linux_x11 {

// What start-up installed, as the running application takes it over.
struct Installed {
  bool shell = false;
  bool notification = false;
  bool dialog = false;
  std::optional<HotkeyHandler> global_shortcut;
  InvokeHandler invoke;
  SetupStep setup;
};

using ServiceOpener = std::function<Services(const ServiceRequest&)>;

// The application shell on GTK 3 and WebKitGTK: the GTK main loop on the calling thread. The
// services come from `open_services`, called once GTK is up.
class GtkAppBuilder : public AppBuilder {
 public:
  explicit GtkAppBuilder(ServiceOpener open_services) : open_services_(std::move(open_services)) {}

  void plugin_shell() override { installed_.shell = true; }
  void plugin_notification() override { installed_.notification = true; }
  void plugin_dialog() override { installed_.dialog = true; }
  void plugin_global_shortcut(HotkeyHandler handler) override {
    installed_.global_shortcut = std::move(handler);
  }
  StateRegistry& state() override { return state_; }
  void invoke_handler(InvokeHandler handler) override { installed_.invoke = std::move(handler); }
  void setup(SetupStep step) override { installed_.setup = std::move(step); }
  int run(manifest::AppContext&& context) override;

 private:
  ServiceOpener open_services_;
  StateRegistry state_;
  Installed installed_;
};

}  // namespace zefu_screenshot::platform::linux_x11
