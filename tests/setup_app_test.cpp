/*
 * Runs setup_app against a FakeApp, which records the requests made to the tray, hot keys,
 * notifier, screen capture and image encoder. A main window and an icon image must be there before
 * the call; failures are planted in the fakes beforehand, and records are read or clicks simulated
 * afterwards. The outcomes differ by step: a tray failure is returned as an error, a refused hot
 * key costs one line on standard error, and a missing icon or window ends the process.
 */
#include "src/setup_app.h"

#include <gtest/gtest.h>

#include "base/fatal.h"
#include "platform/testing/fake_app.h"

namespace zefu_screenshot {
namespace {

using platform::TrayIconEvent;
using platform::WindowEvent;
using platform::testing::FakeApp;

// The combination that "alt + shift + s" is parsed into; written back as text, its key reads KeyS.
const HotkeyCombo kAltShiftS{{Modifier::kAlt, Modifier::kShift}, Key::kKeyS};

class SetupAppTest : public ::testing::Test {
 protected:
  // setup_app needs a window named "main", so it is added before each test body runs. main_ points
  // to a window owned by app_.
  void SetUp() override { main_ = &app_.add_window("main"); }

  // The setup's result and what it wrote to standard error.
  std::pair<std::expected<void, std::string>, std::string> setup(const std::string& hotkey) {
    ::testing::internal::CaptureStderr();
    // The call has to sit between the start and the end of the capture. GoogleTest allows one
    // standard error capture at a time, so each one started must also be fetched.
    auto result = setup_app(app_, hotkey);
    return {result, ::testing::internal::GetCapturedStderr()};
  }

  FakeApp app_;
  platform::testing::FakeWindow* main_ = nullptr;
};

TEST_F(SetupAppTest, PutsTheIconAndItsMenuInTheTray) {
  auto [result, errors] = setup("Alt+Shift+S");
  ASSERT_TRUE(result.has_value()) << result.error();
  ASSERT_EQ(app_.tray().icons.size(), 1u);
  const auto& icon = app_.tray().icons[0];
  EXPECT_EQ(icon.spec.id, "main-tray");
  EXPECT_EQ(icon.spec.tooltip, "ZEFU截图 - 运行中");
  EXPECT_EQ(icon.spec.title, "ZEFU截图");
  EXPECT_FALSE(icon.spec.menu_on_left_click);
  EXPECT_EQ(icon.spec.image.width, 32u);
  EXPECT_EQ(icon.spec.image.height, 32u);
  // The tray gets the application's own icon pixels, unchanged.
  EXPECT_EQ(icon.pixels, *app_.icon_pixels);

  struct Item {
    std::string id, text;
    bool separator;
  };
  // The order is the order shown in the menu. The third entry is the separator, with neither id
  // nor text, yet it is enabled like the others.
  const Item expected[] = {{"show", "显示窗口", false},
                           {"screenshot", "立即截图", false},
                           {"", "", true},
                           {"quit", "退出", false}};
  // Fatal on a mismatch, because the loop below indexes the menu by the expected length.
  ASSERT_EQ(icon.spec.menu.size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(icon.spec.menu[i].id, expected[i].id);
    EXPECT_EQ(icon.spec.menu[i].text, expected[i].text);
    EXPECT_EQ(icon.spec.menu[i].separator, expected[i].separator);
    EXPECT_TRUE(icon.spec.menu[i].enabled);
    EXPECT_EQ(icon.spec.menu[i].accelerator, std::nullopt);
  }
}

TEST_F(SetupAppTest, TheTrayCallbacksReachTheHandlers) {
  // An empty hot key text registers nothing, which leaves the tray as the source of the effects
  // below.
  ASSERT_TRUE(setup("").first.has_value());
  app_.tray().click({TrayIconEvent::Kind::kClick, TrayIconEvent::Button::kLeft,
                     TrayIconEvent::ButtonState::kReleased});
  EXPECT_FALSE(main_->visible);
  app_.tray().choose("screenshot");
  ASSERT_EQ(app_.emitted.size(), 1u);
  EXPECT_EQ(app_.emitted[0].name, "trigger-screenshot");
  app_.tray().choose("quit");
  // Quitting is a request to the application with code 0, not an exit of the process, so the test
  // can go on and check it.
  EXPECT_EQ(app_.exit_requests, std::vector<int>{0});
}

TEST_F(SetupAppTest, RegistersTheSavedHotKeyWithoutUnregisteringFirst) {
  auto [result, errors] = setup("alt + shift + s");
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(errors, "");
  EXPECT_EQ(app_.hotkeys().registered(), std::vector<HotkeyCombo>{kAltShiftS});
  // The whole list is compared: an unregister call before or after the one registration would show
  // up here.
  EXPECT_EQ(app_.hotkeys().calls, std::vector<std::string>{"register Alt+Shift+KeyS"});
}

TEST_F(SetupAppTest, AHotKeyTextWithoutAKeyIsSkippedSilently) {
  // Modifiers alone, an empty text, a bare separator and an unsupported key name all end alike: no
  // call to the hot keys, no message, and the tray icon still made. A new FakeApp per text keeps
  // the icon count at one.
  for (const char* text : {"Ctrl+Alt", "", "+", "Ctrl+ArrowUp"}) {
    FakeApp app;
    app.add_window("main");
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(setup_app(app, text).has_value()) << text;
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << text;
    EXPECT_TRUE(app.hotkeys().calls.empty()) << text;
    EXPECT_EQ(app.tray().icons.size(), 1u);
  }
}

TEST_F(SetupAppTest, ARefusedHotKeyIsOneLineOnStandardErrorAndSetupGoesOn) {
  app_.hotkeys().refusal = "Alt+Shift+KeyS is held by another program";
  auto [result, errors] = setup("Alt+Shift+S");
  EXPECT_TRUE(result.has_value());
  EXPECT_EQ(errors, "注册快捷键失败: Alt+Shift+KeyS is held by another program\n");
  EXPECT_TRUE(app_.hotkeys().registered().empty());
  // The close handler is in place, so the refusal did not cut the setup short.
  EXPECT_EQ(main_->handler_count(), 1u);
}

TEST_F(SetupAppTest, MakesClosingTheWindowHideIt) {
  ASSERT_TRUE(setup("").first.has_value());
  ASSERT_EQ(main_->handler_count(), 1u);
  EXPECT_TRUE(main_->send(WindowEvent::Kind::kCloseRequested).prevent_close);
  EXPECT_FALSE(main_->visible);
  EXPECT_EQ(app_.notifier().shown.size(), 1u);
  // A second close request adds no notification: the count stays at one.
  main_->send(WindowEvent::Kind::kCloseRequested);
  EXPECT_EQ(app_.notifier().shown.size(), 1u);
}

TEST_F(SetupAppTest, GetsTheCaptureAndTheEncoderReadyForTheFirstScreen) {
  // The second screen is 5 by 2, unlike the 4 by 3 of the first, so preparing for the wrong one
  // would show in the size.
  app_.screen_capture().add_screen("second", platform::testing::FakeFrame::pattern(5, 2));
  ASSERT_TRUE(setup("").first.has_value());
  using Size = std::pair<std::uint32_t, std::uint32_t>;
  EXPECT_EQ(app_.image_encoder().prepared, (std::vector<Size>{{4, 3}}));
  EXPECT_EQ(app_.screen_capture().prepared, std::vector<std::string>{"screen-0"});
  // Preparing must not take or save a picture.
  EXPECT_TRUE(app_.image_encoder().saves.empty());
  EXPECT_TRUE(app_.screen_capture().captured.empty());
}

TEST_F(SetupAppTest, WhenTheScreensCannotBeListedNothingIsPrepared) {
  app_.screen_capture().screens_failure = "no X server";
  // Failing to list the screens costs the preparation but not the setup, which still succeeds.
  ASSERT_TRUE(setup("").first.has_value());
  EXPECT_TRUE(app_.image_encoder().prepared.empty());
  EXPECT_TRUE(app_.screen_capture().prepared.empty());
}

TEST_F(SetupAppTest, WithoutAScreenNothingIsPrepared) {
  app_.screen_capture().clear_screens();
  ASSERT_TRUE(setup("").first.has_value());
  EXPECT_TRUE(app_.image_encoder().prepared.empty());
  EXPECT_TRUE(app_.screen_capture().prepared.empty());
}

TEST_F(SetupAppTest, AFailedTrayIconStopsTheSetup) {
  app_.tray().failure = "no tray host";
  auto [result, errors] = setup("Alt+Shift+S");
  EXPECT_EQ(result, std::unexpected(std::string("no tray host")));
  // The tray step comes before the hot key and the close handler, so its failure leaves both
  // undone.
  EXPECT_TRUE(app_.hotkeys().calls.empty());
  EXPECT_TRUE(main_->handler_count() == 0);
}

// EXPECT_EXIT runs its statement in a child process and matches the pattern against that child's
// standard error. Each application lacks one thing, so the message can be tied to it.
TEST(SetupAppDeathTest, NoIconImageOrNoMainWindowIsFatal) {
  FakeApp no_icon;
  no_icon.add_window("main");
  no_icon.icon_pixels.reset();
  EXPECT_EXIT((void)setup_app(no_icon, ""), ::testing::ExitedWithCode(kFatalExitCode), "icon");
  FakeApp no_window;
  EXPECT_EXIT((void)setup_app(no_window, ""), ::testing::ExitedWithCode(kFatalExitCode),
              "\"main\"");
}

}  // namespace
}  // namespace zefu_screenshot
