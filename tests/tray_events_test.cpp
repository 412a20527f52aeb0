/*
 * Feeds menu ids and icon events to the tray handlers and checks what they did through the calls,
 * events and exit requests that a fake app records. Every test builds its own FakeApp, so no state
 * crosses tests. Within a test the records add up, which is why main.calls is cleared before a
 * second sequence is compared.
 */
#include "src/tray_events.h"

#include <gtest/gtest.h>

#include "platform/testing/fake_app.h"

namespace zefu_screenshot {
namespace {

using platform::TrayIconEvent;
using platform::testing::FakeApp;
using platform::testing::FakeWindow;
using Kind = TrayIconEvent::Kind;
using Button = TrayIconEvent::Button;
using State = TrayIconEvent::ButtonState;

// Compared as a whole vector, so a missing, extra or reordered step fails the test.
const std::vector<std::string> kBringToFront = {"show", "unminimize", "set_focus"};

TEST(TrayMenuTest, ScreenshotAsksThePageWhetherTheWindowIsShownOrNot) {
  FakeApp app;
  auto& main = app.add_window("main");
  handle_tray_menu_event(app, "screenshot");
  // Set directly on the fake, which leaves main.calls empty for the check below.
  main.visible = false;
  handle_tray_menu_event(app, "screenshot");
  ASSERT_EQ(app.emitted.size(), 2u);
  for (const auto& event : app.emitted) {
    EXPECT_EQ(event.name, "trigger-screenshot");
    EXPECT_TRUE(event.payload.is_null());
  }
  EXPECT_TRUE(main.calls.empty());

  app.emit_failure = "no page listens";
  handle_tray_menu_event(app, "screenshot");  // ignored
  EXPECT_TRUE(app.screen_capture().captured.empty()) << "the page starts the capture";
}

TEST(TrayMenuTest, ShowBringsTheWindowToTheFrontStepByStep) {
  FakeApp app;
  handle_tray_menu_event(app, "show");  // no window: nothing happens

  auto& main = app.add_window("main");
  handle_tray_menu_event(app, "show");
  EXPECT_EQ(main.calls, kBringToFront) << "also when it is visible already";
  EXPECT_TRUE(main.focused);

  main.calls.clear();
  main.visible = false;
  // Must add nothing to calls, because the comparison below is exact.
  main.minimize();
  // With both earlier steps failing, focus can only come from set_focus still being tried.
  main.failing = {"show", "unminimize"};
  handle_tray_menu_event(app, "show");
  EXPECT_EQ(main.calls, kBringToFront) << "a failed step does not stop the next";
  EXPECT_TRUE(main.focused);
}

TEST(TrayMenuTest, QuitExitsWithZeroAndOtherIdsDoNothing) {
  FakeApp app;
  auto& main = app.add_window("main");
  // Near misses in case and trailing space show that ids are matched exactly, without trimming or
  // case folding.
  for (const char* id : {"Quit", "SHOW", "screenshot ", "", "main-tray"}) {
    handle_tray_menu_event(app, id);
  }
  EXPECT_TRUE(app.exit_requests.empty());
  EXPECT_TRUE(app.emitted.empty());
  EXPECT_TRUE(main.calls.empty());
  handle_tray_menu_event(app, "quit");
  EXPECT_EQ(app.exit_requests, std::vector<int>{0});
}

TEST(TrayIconTest, OnlyALeftReleaseToggles) {
  // Each entry differs from a left-button click release in kind, button or state; the enter, move
  // and leave entries differ in kind alone.
  const TrayIconEvent ignored[] = {
      {Kind::kClick, Button::kLeft, State::kPressed},
      {Kind::kClick, Button::kRight, State::kPressed},
      {Kind::kClick, Button::kRight, State::kReleased},
      {Kind::kClick, Button::kMiddle, State::kPressed},
      {Kind::kClick, Button::kMiddle, State::kReleased},
      {Kind::kDoubleClick, Button::kLeft, State::kReleased},
      {Kind::kDoubleClick, Button::kLeft, State::kPressed},
      {Kind::kEnter, Button::kLeft, State::kReleased},
      {Kind::kMove, Button::kLeft, State::kReleased},
      {Kind::kLeave, Button::kLeft, State::kReleased},
  };
  FakeApp app;
  auto& main = app.add_window("main");
  for (const auto& event : ignored)
    handle_tray_icon_event(app, event);
  // Not even is_visible is recorded, so an event is filtered out before the window is queried.
  EXPECT_TRUE(main.calls.empty());
  EXPECT_TRUE(main.visible);

  const TrayIconEvent left_release{Kind::kClick, Button::kLeft, State::kReleased};
  handle_tray_icon_event(app, left_release);
  EXPECT_EQ(main.calls, (std::vector<std::string>{"is_visible", "hide"}));
  EXPECT_FALSE(main.visible);
  main.calls.clear();
  handle_tray_icon_event(app, left_release);
  EXPECT_EQ(main.calls,
            (std::vector<std::string>{"is_visible", "show", "unminimize", "set_focus"}));
  EXPECT_TRUE(main.visible);
  EXPECT_TRUE(main.focused);
}

TEST(TrayIconTest, AMinimizedWindowCountsAsVisible) {
  FakeApp app;
  auto& main = app.add_window("main");
  main.minimize();
  const TrayIconEvent left_release{Kind::kClick, Button::kLeft, State::kReleased};
  // The first release hides the window although it is minimized; only the second shows and
  // restores it.
  handle_tray_icon_event(app, left_release);
  EXPECT_FALSE(main.visible);
  handle_tray_icon_event(app, left_release);
  EXPECT_TRUE(main.visible);
  EXPECT_FALSE(main.minimized);
  EXPECT_TRUE(main.focused);
}

TEST(TrayIconTest, AFailedVisibilityQueryCountsAsHiddenAndNoWindowIsNoOp) {
  FakeApp app;
  const TrayIconEvent left_release{Kind::kClick, Button::kLeft, State::kReleased};
  handle_tray_icon_event(app, left_release);  // no window
  // A window without a web view is treated like no window at all.
  auto& without_view = app.add_window("main", /*has_webview=*/false);
  handle_tray_icon_event(app, left_release);
  EXPECT_TRUE(without_view.calls.empty());

  auto& main = app.add_window("main");
  // The window is really visible, so a handler that ignored the failed query would call hide; the
  // failing show must not stop the later steps either.
  main.failing = {"is_visible", "show"};
  handle_tray_icon_event(app, left_release);
  EXPECT_EQ(main.calls,
            (std::vector<std::string>{"is_visible", "show", "unminimize", "set_focus"}));
}

}  // namespace
}  // namespace zefu_screenshot
