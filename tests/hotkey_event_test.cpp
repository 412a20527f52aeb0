/*
 * Sends hot-key events to the handler with a FakeApp whose AppState starts at counter 7. A press
 * saves a picture named after the counter and moves the counter on, a release changes nothing, and
 * a failed capture writes one line to standard error and leaves the counter alone.
 */
#include "src/hotkey_event.h"

#include <gtest/gtest.h>

#include "base/fatal.h"
#include "platform/testing/fake_app.h"
#include "src/app_state.h"
#include "test_support.h"

namespace zefu_screenshot {
namespace {

using platform::HotkeyEvent;
using platform::HotkeyState;
using platform::testing::FakeApp;

class HotkeyEventTest : public ::testing::Test {
 protected:
  void SetUp() override {
    AppSettings settings = default_settings();
    settings.save_path = saves_.path().string();
    // A failed assertion in SetUp skips the test body, so state() can dereference what find()
    // returns.
    ASSERT_TRUE(app_.state().manage(std::make_unique<AppState>(7, settings)));
  }
  AppState& state() { return *app_.state().find<AppState>(); }

  // What the handler wrote to standard error.
  std::string handle(HotkeyState key_state, HotkeyCombo combo = {{Modifier::kAlt}, Key::kKeyS}) {
    ::testing::internal::CaptureStderr();
    handle_hotkey_event(app_, HotkeyEvent{.combo = combo, .id = 3, .state = key_state});
    return ::testing::internal::GetCapturedStderr();
  }

  // Members are destroyed in reverse order, so the app goes before the folders it works with.
  testing::TempAppData appdata_;
  testing::TempFolder saves_;
  FakeApp app_;
};

TEST_F(HotkeyEventTest, APressCapturesSilently) {
  EXPECT_EQ(handle(HotkeyState::kPressed), "");
  EXPECT_TRUE(std::filesystem::exists(saves_.path() / "7.png"));
  EXPECT_EQ(*state().counter.lock(), 8u);
  // Any registered combination captures: the handler does not look at it.
  EXPECT_EQ(handle(HotkeyState::kPressed, {{}, Key::kF12}), "");
  EXPECT_TRUE(std::filesystem::exists(saves_.path() / "8.png"));
}

TEST_F(HotkeyEventTest, AReleaseDoesNothing) {
  EXPECT_EQ(handle(HotkeyState::kReleased), "");
  EXPECT_EQ(app_.screen_capture().screens_calls, 0);
  EXPECT_EQ(*state().counter.lock(), 7u);
  EXPECT_TRUE(app_.notifier().shown.empty());
}

TEST_F(HotkeyEventTest, ACaptureErrorGoesToStandardErrorAsOneLine) {
  state().settings.lock()->save_path.clear();
  EXPECT_EQ(handle(HotkeyState::kPressed), "screenshot error: 请先设置保存目录\n");
  // The save path is still empty here, yet the error is about the screen: a lack of screens is
  // reported ahead of an unset folder.
  app_.screen_capture().clear_screens();
  EXPECT_EQ(handle(HotkeyState::kPressed), "screenshot error: No screen found\n");
  EXPECT_EQ(*state().counter.lock(), 7u);
}

TEST(HotkeyEventDeathTest, AMissingAppStateIsFatal) {
  // No AppState is managed here, and the fatal message must name the type that was looked up.
  FakeApp app;
  EXPECT_EXIT(handle_hotkey_event(app, HotkeyEvent{.combo = {{}, Key::kKeyS}}),
              ::testing::ExitedWithCode(kFatalExitCode), "zefu_screenshot::AppState");
}

}  // namespace
}  // namespace zefu_screenshot
