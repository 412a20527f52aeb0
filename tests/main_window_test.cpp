/*
 * Checks how the main window is found and what happens when it is asked to close, with a fake app
 * that records calls and notifications. Events go through the window's registered handler or
 * straight to handle_main_window_event. The state passed along carries first_hide from one close
 * to the next, so it must outlive a single event.
 */
#include "src/main_window.h"

#include <gtest/gtest.h>

#include "platform/testing/fake_app.h"

namespace zefu_screenshot {
namespace {

using platform::WindowEvent;
using platform::testing::FakeApp;
using platform::testing::ShownNotification;

TEST(MainWindowTest, OnlyTheWindowMainWithAWebViewIsTheMainWindow) {
  FakeApp app;
  EXPECT_EQ(get_main_window(app), nullptr);
  app.add_window("Main");
  app.add_window("main", /*has_webview=*/false);
  EXPECT_EQ(get_main_window(app), nullptr);
  auto& main = app.add_window("main");
  EXPECT_EQ(get_main_window(app), &main);
}

TEST(MainWindowTest, CloseIsRefusedHidesAndNotifiesOnlyTheFirstTime) {
  FakeApp app;
  auto& main = app.add_window("main");
  // The handler owns the state and is mutable, so a change to first_hide lasts over the three
  // closes below.
  main.on_window_event([state = MainWindowEventState{.window = &main, .app = &app}](
                           WindowEvent& event) mutable { handle_main_window_event(state, event); });
  const std::vector<ShownNotification> once = {
      {"ZEFU截图", "程序已最小化到托盘，右下角点击图标可重新打开"}};

  for (int close = 1; close <= 3; ++close) {
    SCOPED_TRACE(close);
    // Shown again each round, so that visible being false is the work of this close.
    ASSERT_TRUE(main.show());
    EXPECT_TRUE(main.send(WindowEvent::Kind::kCloseRequested).prevent_close);
    EXPECT_FALSE(main.closed);
    EXPECT_FALSE(main.visible);
    EXPECT_EQ(app.notifier().shown, once);
  }
}

TEST(MainWindowTest, ANotificationThatFailsIsNotTriedAgain) {
  FakeApp app;
  auto& main = app.add_window("main");
  MainWindowEventState state{.window = &main, .app = &app};
  app.notifier().failure = "no daemon";
  main.failing.insert("hide");
  for (int close = 0; close < 2; ++close) {
    WindowEvent event{.kind = WindowEvent::Kind::kCloseRequested};
    handle_main_window_event(state, event);
    EXPECT_TRUE(event.prevent_close) << "refused even when hiding fails";
  }
  EXPECT_FALSE(state.first_hide);
  // The fake also records the attempt that failed, so 1 means the second close made none.
  EXPECT_EQ(app.notifier().shown.size(), 1u);
  EXPECT_EQ(main.calls, (std::vector<std::string>{"hide", "hide"}));
}

TEST(MainWindowTest, OtherWindowEventsAreIgnored) {
  FakeApp app;
  auto& main = app.add_window("main");
  MainWindowEventState state{.window = &main, .app = &app};
  for (auto kind :
       {WindowEvent::Kind::kFocused, WindowEvent::Kind::kMoved, WindowEvent::Kind::kResized,
        WindowEvent::Kind::kScaleChanged, WindowEvent::Kind::kDestroyed}) {
    WindowEvent event{.kind = kind};
    handle_main_window_event(state, event);
    EXPECT_FALSE(event.prevent_close);
  }
  EXPECT_TRUE(main.calls.empty());
  EXPECT_TRUE(app.notifier().shown.empty());
  // Still true, so a later first close would notify.
  EXPECT_TRUE(state.first_hide);
}

}  // namespace
}  // namespace zefu_screenshot
