/*
 * Gathers one in-memory fake of each platform service behind the App interface, so code written
 * against App runs without a desktop. The accessors narrow their return types to the fakes, so a
 * caller holding a FakeApp can preset answers and read records without a cast. Exit requests are
 * collected rather than acted on.
 */
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/app.h"
#include "platform/testing/fake_dialogs.h"
#include "platform/testing/fake_hotkeys.h"
#include "platform/testing/fake_image_encoder.h"
#include "platform/testing/fake_notifier.h"
#include "platform/testing/fake_screen_capture.h"
#include "platform/testing/fake_tray.h"
#include "platform/testing/fake_window.h"

namespace zefu_screenshot::platform::testing {

struct EmittedEvent {
  std::string name;
  nlohmann::json payload;
};

// The application with every service in memory. It starts without windows and with a 32 by 32
// default window icon.
class FakeApp : public App {
 public:
  FakeApp();

  StateRegistry& state() override { return state_; }
  FakeNotifier& notifier() override { return notifier_; }
  FakeHotkeys& hotkeys() override { return hotkeys_; }
  FakeScreenCapture& screen_capture() override { return capture_; }
  FakeImageEncoder& image_encoder() override { return encoder_; }
  FakeTray& tray() override { return tray_; }
  FakeDialogs& dialogs() override { return dialogs_; }

  FakeWindow* window(std::string_view label) override;
  std::optional<ImageView> default_window_icon() override;
  // Returns to the caller, so code after an exit request still runs; FakeBuilder::run later
  // reports the last code in the list.
  void exit(int code) override { exit_requests.push_back(code); }

  FakeWindow& add_window(const std::string& label, bool has_webview = true);

  std::vector<EmittedEvent> emitted;  // the events that were sent
  std::optional<std::string> emit_failure;
  std::vector<int> exit_requests;
  std::optional<std::vector<std::uint8_t>> icon_pixels;  // none: no default window icon

 protected:
  std::expected<void, std::string> emit_impl(std::string_view event,
                                             const nlohmann::json& payload) override;

 private:
  StateRegistry state_;
  FakeNotifier notifier_;
  FakeHotkeys hotkeys_;
  FakeScreenCapture capture_;
  FakeImageEncoder encoder_;
  FakeTray tray_;
  FakeDialogs dialogs_;
  // Owned through pointers, so a FakeWindow keeps its address while other windows are added.
  // std::less<> permits lookup by string_view without building a string.
  std::map<std::string, std::unique_ptr<FakeWindow>, std::less<>> windows_;
};

}  // namespace zefu_screenshot::platform::testing
