// The fake and the X11 hot-key service answer the same steps the same way.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
// After gtest: Xlib's macros (None, Bool, ...) would clash with its names.
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include "platform/linux/x11_hotkeys.h"
#include "platform/testing/fake_hotkeys.h"

namespace zefu_screenshot::platform {
namespace {

constexpr HotkeyCombo kAltShiftS{{Modifier::kAlt, Modifier::kShift}, Key::kKeyS};
constexpr HotkeyCombo kCtrlF5{{Modifier::kControl}, Key::kF5};
constexpr HotkeyCombo kSuperP{{Modifier::kSuper}, Key::kKeyP};

// A service and a way to have another program hold a combination (Super+P) before it asks.
struct Backend {
  std::string name;
  std::function<std::unique_ptr<GlobalHotkeys>()> open;
  std::function<void(GlobalHotkeys&)> hold_super_p_elsewhere;
};

// Another X client that grabs Super+P with every lock-key variant, for as long as it lives.
class OtherClient {
 public:
  OtherClient() : display_(XOpenDisplay(nullptr)) {
    for (unsigned locks :
         {0u, unsigned(LockMask), unsigned(Mod2Mask), unsigned(LockMask | Mod2Mask)})
      XGrabKey(display_, XKeysymToKeycode(display_, XK_p), Mod4Mask | locks,
               DefaultRootWindow(display_), False, GrabModeAsync, GrabModeAsync);
    XSync(display_, False);
  }
  ~OtherClient() { XCloseDisplay(display_); }

 private:
  Display* display_;
};

std::vector<Backend> backends() {
  return {
      {"fake", [] { return std::make_unique<testing::FakeHotkeys>(); },
       [](GlobalHotkeys& hotkeys) {
         static_cast<testing::FakeHotkeys&>(hotkeys).held_elsewhere.push_back(kSuperP);
       }},
      {"x11",
       [] {
         auto opened = linux_x11::X11Hotkeys::open([](const HotkeyEvent&) {});
         if (!opened)
           ADD_FAILURE() << opened.error();
         return opened ? std::move(*opened) : nullptr;
       },
       [](GlobalHotkeys&) { static OtherClient other; }},
  };
}

class HotkeysContract : public ::testing::TestWithParam<Backend> {};

TEST_P(HotkeysContract, RegistrationSteps) {
  struct Step {
    enum { kRegister, kUnregisterAll } action;
    HotkeyCombo combo;
    bool succeeds;
    std::vector<HotkeyCombo> registered_after;
  };
  const Step steps[] = {
      {Step::kRegister, kAltShiftS, true, {kAltShiftS}},
      // Registering what is registered already changes nothing and is no error.
      {Step::kRegister, kAltShiftS, true, {kAltShiftS}},
      {Step::kRegister, kCtrlF5, true, {kAltShiftS, kCtrlF5}},
      // Held by another program: refused, naming the combination; the others stay.
      {Step::kRegister, kSuperP, false, {kAltShiftS, kCtrlF5}},
      {Step::kUnregisterAll, {}, true, {}},
      {Step::kRegister, kCtrlF5, true, {kCtrlF5}},
      {Step::kUnregisterAll, {}, true, {}},
      {Step::kUnregisterAll, {}, true, {}},
  };
  auto hotkeys = GetParam().open();
  ASSERT_NE(hotkeys, nullptr);
  GetParam().hold_super_p_elsewhere(*hotkeys);
  int index = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE("step " + std::to_string(index++));
    auto result = step.action == Step::kRegister ? hotkeys->register_hotkey(step.combo)
                                                 : hotkeys->unregister_all();
    EXPECT_EQ(result.has_value(), step.succeeds);
    if (!result && step.action == Step::kRegister) {
      EXPECT_NE(result.error().find(describe(step.combo)), std::string::npos) << result.error();
    }
    EXPECT_EQ(hotkeys->registered(), step.registered_after);
  }
}

INSTANTIATE_TEST_SUITE_P(Backends, HotkeysContract, ::testing::ValuesIn(backends()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace zefu_screenshot::platform
