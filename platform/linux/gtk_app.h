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
// out. Services that need a connection of their own (hot keys, capture, tray) are opened on
// first use, so a missing tray host or X extension does not keep the window from working.
class GtkApp : public App {
 public:
  GtkApp(StateRegistry& state, Installed installed, manifest::AppContext&& context);
  ~GtkApp() override;

  // Runs the GTK main loop until an exit is requested; the windows and the setup step come first.
  int run();

  StateRegistry& state() override { return state_; }
  Notifier& notifier() override { return *notifier_; }
  GlobalHotkeys& hotkeys() override;
  ScreenCapture& screen_capture() override;
  ImageEncoder& image_encoder() override;
  Tray& tray() override;
  Dialogs& dialogs() override { return *dialogs_; }
  Window* window(std::string_view label) override;
  std::optional<ImageView> default_window_icon() override;
  std::expected<void, std::string> emit(std::string_view event,
                                        const nlohmann::json& payload) override;
  void exit(int code) override;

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
  std::unique_ptr<Notifier> notifier_;
  std::unique_ptr<Dialogs> dialogs_;
  std::unique_ptr<GlobalHotkeys> hotkeys_;
  std::unique_ptr<ScreenCapture> screen_capture_;
  std::unique_ptr<ImageEncoder> image_encoder_;
  std::unique_ptr<Tray> tray_;
  std::vector<std::unique_ptr<GtkAppWindow>> windows_;
  bool loop_running_ = false;
  bool exit_requested_ = false;
  int exit_code_ = 0;
};

}  // namespace zefu_screenshot::platform::linux_x11
