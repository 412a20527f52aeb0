#pragma once

#include <webkit2/webkit2.h>

#include <memory>
#include <string>
#include <vector>

#include "manifest/app_context.h"
#include "platform/app.h"
#include "platform/bridge.h"
#include "platform/linux/gtk_app_builder.h"
#include "platform/linux/gtk_app_window.h"

namespace zefu_screenshot::platform::linux_x11 {

// The running application: owns the context, the windows, the bridge and the services it hands
// out (opened once, by the loader's opener, before the windows are made).
class GtkApp : public App {
 public:
  GtkApp(StateRegistry& state, Installed installed, manifest::AppContext&& context,
         const ServiceOpener& open_services);
  ~GtkApp() override;

  // Runs the GTK main loop until an exit is requested; the windows and the setup step come first.
  int run();

  StateRegistry& state() override { return state_; }
  Notifier& notifier() override { return *services_.notifier; }
  GlobalHotkeys& hotkeys() override { return *services_.hotkeys; }
  ScreenCapture& screen_capture() override { return *services_.screen_capture; }
  ImageEncoder& image_encoder() override { return *services_.image_encoder; }
  Tray& tray() override { return *services_.tray; }
  Dialogs& dialogs() override { return *services_.dialogs; }
  Window* window(std::string_view label) override;
  std::optional<ImageView> default_window_icon() override;
  void exit(int code) override;

 protected:
  std::expected<void, std::string> emit_impl(std::string_view event,
                                             const nlohmann::json& payload) override;

 private:
  static gboolean start(gpointer data);
  void create_windows();
  GtkAppWindow* find_window(std::string_view label);

  StateRegistry& state_;
  Installed installed_;
  manifest::AppContext context_;
  std::string product_name_;
  WebKitWebContext* web_context_ = nullptr;
  std::unique_ptr<Bridge> bridge_;
  Services services_;
  std::vector<std::unique_ptr<GtkAppWindow>> windows_;
  bool loop_running_ = false;
  bool exit_requested_ = false;
  int exit_code_ = 0;
};

}  // namespace zefu_screenshot::platform::linux_x11
