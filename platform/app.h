#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/dialogs.h"
#include "platform/global_hotkeys.h"
#include "platform/image.h"
#include "platform/image_encoder.h"
#include "platform/notifier.h"
#include "platform/screen_capture.h"
#include "platform/state_registry.h"
#include "platform/tray.h"
#include "platform/window.h"

namespace zefu_screenshot::platform {

// The running application as the service's handlers see it. Everything is called on the main
// thread unless a method says otherwise.
class App {
 public:
  virtual ~App() = default;

  virtual StateRegistry& state() = 0;
  virtual Notifier& notifier() = 0;
  virtual GlobalHotkeys& hotkeys() = 0;
  virtual ScreenCapture& screen_capture() = 0;
  virtual ImageEncoder& image_encoder() = 0;
  virtual Tray& tray() = 0;
  virtual Dialogs& dialogs() = 0;

  // The window with that label, or none.
  virtual Window* window(std::string_view label) = 0;
  // The application's default window icon (RGBA), when the context has one.
  virtual std::optional<ImageView> default_window_icon() = 0;
  // Sends an event to every listening page; refuses names outside the event-name rule
  // (is_valid_event_name) with invalid_event_name's text.
  std::expected<void, std::string> emit(std::string_view event, const nlohmann::json& payload);
  // Asks the loop to end with `code` once the current handler has returned.
  virtual void exit(int code) = 0;

 protected:
  virtual std::expected<void, std::string> emit_impl(std::string_view event,
                                                     const nlohmann::json& payload) = 0;
};

}  // namespace zefu_screenshot::platform
