/*
 * Drives X11Hotkeys against a running X server: xdotool sends the keys, the tests pump the GLib
 * main context, and the callback given in SetUp appends each event with its thread to reports_. A
 * second X connection takes and drops grabs of its own, so that a test can block a combination or
 * see whether the service has let go of it. A hotkey has to be registered before the keys are
 * sent, and reports_ is emptied before each new round of keys.
 */
#include "platform/linux/x11_hotkeys.h"

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
// After gtest: Xlib's macros (None, Bool, ...) would clash with its names.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include "x_test_support.h"

namespace zefu_screenshot::platform::linux_x11 {
namespace {

using namespace std::chrono_literals;
using testing::pump_for;
using testing::pump_until;
using testing::shell;

constexpr HotkeyCombo kAltShiftS{{Modifier::kAlt, Modifier::kShift}, Key::kKeyS};

// Another X client, to hold grabs against the service and to see whether it still holds any.
class OtherClient {
 public:
  OtherClient() : display_(XOpenDisplay(nullptr)) {
    if (display_ == nullptr)
      std::abort();
  }
  ~OtherClient() { XCloseDisplay(display_); }

  // The X error code of grabbing the key with these modifiers (0: granted).
  int grab(KeySym sym, unsigned modifiers) {
    // Xlib's default handler ends the process on an error such as BadAccess. The handler is set
    // for the whole process, so the previous one is put back once the answer is in.
    XErrorHandler previous = XSetErrorHandler(&OtherClient::record);
    last_error_ = 0;
    XGrabKey(display_, XKeysymToKeycode(display_, sym), modifiers, DefaultRootWindow(display_),
             False, GrabModeAsync, GrabModeAsync);
    // XGrabKey just queues a request. The round trip brings in a refusal before last_error_ is
    // read and the handler is put back.
    XSync(display_, False);
    XSetErrorHandler(previous);
    return last_error_;
  }
  void ungrab(KeySym sym, unsigned modifiers) {
    XUngrabKey(display_, XKeysymToKeycode(display_, sym), modifiers, DefaultRootWindow(display_));
    // Without this the release could still sit in this client's buffer while the service asks for
    // the same grab over its own connection.
    XSync(display_, False);
  }
  // Whether every lock-key variant of Alt+Shift+S is free: granted to this client, then let go.
  bool alt_shift_s_is_free() {
    // NOLINTNEXTLINE(readability-use-anyofallof): each step grabs and lets go; not a predicate.
    for (unsigned locks :
         {0u, unsigned(LockMask), unsigned(Mod2Mask), unsigned(LockMask | Mod2Mask)}) {
      // A passive grab matches its modifier state exactly, so Caps Lock and Num Lock make four
      // separate grabs. Each is let go before the next is tried, so an early return leaves nothing
      // held by this client.
      if (grab(XK_s, Mod1Mask | ShiftMask | locks) != 0)
        return false;
      ungrab(XK_s, Mod1Mask | ShiftMask | locks);
    }
    return true;
  }
  bool auto_repeat_on() {
    XKeyboardState state;
    XGetKeyboardControl(display_, &state);
    return state.global_auto_repeat == AutoRepeatModeOn;
  }

 private:
  // Xlib takes a plain function pointer without user data, which is why this and last_error_ are
  // static.
  static int record(Display*, XErrorEvent* error) {
    last_error_ = error->error_code;
    return 0;
  }
  static inline int last_error_ = 0;
  Display* display_;
};

struct Report {
  HotkeyEvent event;
  std::thread::id thread;
};

class HotkeysTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = X11Hotkeys::open([this](const HotkeyEvent& event) {
      reports_.push_back({event, std::this_thread::get_id()});
    });
    // A fatal failure here makes gtest skip the test body, so the tests can use hotkeys_ without a
    // null check.
    ASSERT_TRUE(opened.has_value()) << opened.error();
    hotkeys_ = std::move(*opened);
  }

  // Sends the keys and collects what arrives; a little longer than needed, so that extra
  // reports would be seen.
  // `wait` bounds the wait for a press and its release; cases that expect none wait briefly.
  std::vector<Report> press(const std::string& xdotool_args, std::chrono::milliseconds wait = 3s) {
    reports_.clear();
    // The call returns when xdotool has ended, so the whole key sequence has been sent before the
    // loop is pumped.
    EXPECT_EQ(shell("xdotool " + xdotool_args), 0) << xdotool_args;
    pump_until([&] { return reports_.size() >= 2; }, wait);
    pump_for(200ms);
    return reports_;
  }

  std::unique_ptr<X11Hotkeys> hotkeys_;
  std::vector<Report> reports_;
  OtherClient other_;
};

MATCHER_P2(IsReport, combo, state, "") {
  // The assertion is evaluated on the test's own thread, so a match also shows that the callback
  // ran there.
  return arg.event.combo == combo && arg.event.state == state &&
         arg.thread == std::this_thread::get_id();
}

TEST_F(HotkeysTest, APressIsReportedOnTheMainThreadThenItsRelease) {
  ASSERT_TRUE(hotkeys_->register_hotkey(kAltShiftS).has_value());
  auto reports = press("key alt+shift+s");
  ASSERT_THAT(reports, ::testing::ElementsAre(IsReport(kAltShiftS, HotkeyState::kPressed),
                                              IsReport(kAltShiftS, HotkeyState::kReleased)));
  EXPECT_EQ(reports[0].event.id, reports[1].event.id);

  // And again: the press state was reset by the release.
  EXPECT_THAT(press("key alt+shift+s"),
              ::testing::ElementsAre(IsReport(kAltShiftS, HotkeyState::kPressed),
                                     IsReport(kAltShiftS, HotkeyState::kReleased)));
}

TEST_F(HotkeysTest, QuickPressesAreEachReported) {
  ASSERT_TRUE(hotkeys_->register_hotkey(kAltShiftS).has_value());
  reports_.clear();
  // All queued before the service reads any of them.
  ASSERT_EQ(shell("xdotool key alt+shift+s alt+shift+s alt+shift+s"), 0);
  // Three presses with a release each make six reports; presses merged into one would leave the
  // wait to run out.
  pump_until([&] { return reports_.size() >= 6; }, 3s);
  pump_for(200ms);
  std::vector<HotkeyState> states;
  states.reserve(reports_.size());
  for (const Report& r : reports_)
    states.push_back(r.event.state);
  using enum HotkeyState;
  EXPECT_THAT(states, ::testing::ElementsAre(kPressed, kReleased, kPressed, kReleased, kPressed,
                                             kReleased));
}

TEST_F(HotkeysTest, HoldingTheKeysDownIsOnePress) {
  ASSERT_TRUE(other_.auto_repeat_on()) << "without auto-repeat this test shows nothing";
  ASSERT_TRUE(hotkeys_->register_hotkey(kAltShiftS).has_value());
  // Held past the repeat delay: the server sends repeated presses all along.
  EXPECT_THAT(press("keydown alt+shift+s sleep 1.5 keyup s keyup shift keyup alt"),
              ::testing::ElementsAre(IsReport(kAltShiftS, HotkeyState::kPressed),
                                     IsReport(kAltShiftS, HotkeyState::kReleased)));
}

TEST_F(HotkeysTest, FiresWhateverTheLockKeys) {
  ASSERT_TRUE(hotkeys_->register_hotkey(kAltShiftS).has_value());
  for (const char* locks : {"Caps_Lock", "Num_Lock", "Caps_Lock Num_Lock"}) {
    // The lock keys toggle: this tap changes their state for the round and the one at the end
    // changes it back, so that the next round does not start with a lock left on.
    ASSERT_EQ(shell(std::string("xdotool key ") + locks), 0);
    EXPECT_THAT(press("key alt+shift+s"),
                ::testing::ElementsAre(IsReport(kAltShiftS, HotkeyState::kPressed),
                                       IsReport(kAltShiftS, HotkeyState::kReleased)))
        << "with " << locks << " on";
    ASSERT_EQ(shell(std::string("xdotool key ") + locks), 0);
  }
}

TEST_F(HotkeysTest, EachKindOfKeyIsGrabbedByItsCode) {
  struct Case {
    HotkeyCombo combo;
    const char* keys;
  };
  const Case cases[] = {
      {{{Modifier::kControl}, Key::kF5}, "ctrl+F5"},
      {{{Modifier::kSuper}, Key::kPrintScreen}, "super+Print"},
      {{{}, Key::kDigit1}, "1"},
      {{{Modifier::kControl, Modifier::kAlt}, Key::kTab}, "ctrl+alt+Tab"},
      {{{Modifier::kShift}, Key::kSpace}, "shift+space"},
      {{{Modifier::kAlt}, Key::kEnter}, "alt+Return"},
      {{{}, Key::kEscape}, "Escape"},
      {{{Modifier::kControl, Modifier::kShift}, Key::kKeyZ}, "ctrl+shift+z"},
      {{{Modifier::kAlt}, Key::kF12}, "alt+F12"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(hotkeys_->register_hotkey(c.combo).has_value()) << describe(c.combo);
    EXPECT_THAT(press(std::string("key ") + c.keys),
                ::testing::ElementsAre(IsReport(c.combo, HotkeyState::kPressed),
                                       IsReport(c.combo, HotkeyState::kReleased)))
        << c.keys;
    // Clears the way for the next case, so that a report can come from just the combination under
    // test.
    ASSERT_TRUE(hotkeys_->unregister_all().has_value());
  }
}

TEST_F(HotkeysTest, OtherModifiersDoNotFire) {
  ASSERT_TRUE(hotkeys_->register_hotkey(kAltShiftS).has_value());
  // Both directions are covered: a modifier missing, as in alt+s, and one too many, as in
  // ctrl+alt+shift+s.
  for (const char* keys : {"alt+s", "shift+s", "s", "ctrl+alt+shift+s", "super+alt+shift+s"}) {
    EXPECT_THAT(press(std::string("key ") + keys, 300ms), ::testing::IsEmpty()) << keys;
  }
}

TEST_F(HotkeysTest, AGrabHeldByAnotherClientIsRefusedByName) {
  // Held in one lock variant only: the service must give back the variants it got.
  for (unsigned locks : {0u, unsigned(Mod2Mask), unsigned(LockMask)}) {
    ASSERT_EQ(other_.grab(XK_s, Mod1Mask | ShiftMask | locks), 0);
    auto registered = hotkeys_->register_hotkey(kAltShiftS);
    ASSERT_FALSE(registered.has_value());
    EXPECT_EQ(registered.error(),
              "Alt+Shift+KeyS is already grabbed by another X client (BadAccess)");
    other_.ungrab(XK_s, Mod1Mask | ShiftMask | locks);
    // A variant left grabbed by the failed registration would make this client's own attempt fail.
    EXPECT_TRUE(other_.alt_shift_s_is_free()) << "lock variant " << locks;
  }
  // Once the other client lets go, the combination can be had.
  ASSERT_TRUE(hotkeys_->register_hotkey(kAltShiftS).has_value());
  EXPECT_EQ(press("key alt+shift+s").size(), 2u);
}

TEST_F(HotkeysTest, UnregisterAllStopsReportsAndFreesTheGrab) {
  ASSERT_TRUE(hotkeys_->register_hotkey(kAltShiftS).has_value());
  ASSERT_TRUE(hotkeys_->register_hotkey({{Modifier::kControl}, Key::kF5}).has_value());
  // Shows that the check does notice the service's grabs; otherwise its success after
  // unregister_all would prove nothing.
  EXPECT_FALSE(other_.alt_shift_s_is_free());
  ASSERT_TRUE(hotkeys_->unregister_all().has_value());

  EXPECT_THAT(press("key alt+shift+s", 300ms), ::testing::IsEmpty());
  EXPECT_THAT(press("key ctrl+F5", 300ms), ::testing::IsEmpty());
  EXPECT_TRUE(other_.alt_shift_s_is_free());

  // The same combination can be registered again on the same object after everything was dropped.
  ASSERT_TRUE(hotkeys_->register_hotkey(kAltShiftS).has_value());
  EXPECT_EQ(press("key alt+shift+s").size(), 2u);
}

TEST(HotkeysOpen, FailsWithoutADisplay) {
  // Copied into a string because setenv may invalidate the text that getenv points to.
  std::string display = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
  setenv("DISPLAY", ":4711", 1);
  auto opened = X11Hotkeys::open([](const HotkeyEvent&) {});
  // Put back before the assertions, as a failing ASSERT leaves the function at once and later
  // tests in this process need the display.
  setenv("DISPLAY", display.c_str(), 1);
  ASSERT_FALSE(opened.has_value());
  EXPECT_THAT(opened.error(), ::testing::HasSubstr(":4711"));
}

}  // namespace
}  // namespace zefu_screenshot::platform::linux_x11
