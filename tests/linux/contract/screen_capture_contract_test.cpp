// The fake and the X11 screen capture answer the same requests the same way.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/linux/x11_screen_capture.h"
#include "platform/testing/fake_screen_capture.h"

namespace zefu_screenshot::platform {
namespace {

// One implementation to hold to the contract. The name ends up in the test names, and open makes a
// new capture for each test, or null if that failed.
struct Backend {
  std::string name;
  std::function<std::unique_ptr<ScreenCapture>()> open;
};

std::vector<Backend> backends() {
  return {
      {"fake", [] { return std::make_unique<testing::FakeScreenCapture>(); }},
      {"x11",
       []() -> std::unique_ptr<ScreenCapture> {
         auto opened = linux_x11::X11ScreenCapture::open();
         // ADD_FAILURE records the error but does not return, so null still goes back and the
         // test's own assertion stops it.
         if (!opened)
           ADD_FAILURE() << opened.error();
         return opened ? std::move(*opened) : nullptr;
       }},
  };
}

class ScreenCaptureContract : public ::testing::TestWithParam<Backend> {};

TEST_P(ScreenCaptureContract, EveryListedScreenIsCapturedWholeAndTheSameTwice) {
  auto capture = GetParam().open();
  ASSERT_NE(capture, nullptr);
  auto screens = capture->screens();
  ASSERT_TRUE(screens.has_value()) << screens.error();
  ASSERT_FALSE(screens->empty());
  for (const Screen& screen : *screens) {
    SCOPED_TRACE(screen.name);
    auto first = capture->capture(screen);
    ASSERT_TRUE(first.has_value()) << first.error();
    EXPECT_EQ(first->width, screen.width);
    EXPECT_EQ(first->height, screen.height);
    EXPECT_TRUE(holds_its_pixels(*first));
    // Copied before the second capture, so the comparison holds even if that call reuses the
    // memory behind the first picture.
    const std::vector<std::uint8_t> kept(first->pixels.begin(), first->pixels.end());
    auto second = capture->capture(screen);
    ASSERT_TRUE(second.has_value()) << second.error();
    // With both end iterators given, a difference in length also counts as unequal. The screen's
    // content must stay still between the two captures.
    EXPECT_TRUE(std::equal(kept.begin(), kept.end(), second->pixels.begin(), second->pixels.end()));
  }
}

TEST_P(ScreenCaptureContract, AScreenItDoesNotHaveIsRefused) {
  auto capture = GetParam().open();
  ASSERT_NE(capture, nullptr);
  auto screens = capture->screens();
  ASSERT_TRUE(screens.has_value() && !screens->empty());
  Screen listed = screens->front();
  struct Case {
    std::string what;
    Screen screen;
  };
  // The first two cases keep a listed screen's name and position and set one dimension to zero;
  // the third has a usable size but a name and place that are not listed.
  const Case cases[] = {
      {"no pixels", Screen{listed.name, listed.x, listed.y, 0, listed.height}},
      {"no height", Screen{listed.name, listed.x, listed.y, listed.width, 0}},
      {"elsewhere", Screen{"nowhere", 100000, 100000, 10, 10}},
  };
  for (const Case& c : cases) {
    auto captured = capture->capture(c.screen);
    EXPECT_FALSE(captured.has_value()) << c.what;
    // error() may only be read when there is no value, hence the check after the non-fatal
    // expectation.
    if (!captured) {
      EXPECT_FALSE(captured.error().empty()) << c.what;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Backends, ScreenCaptureContract, ::testing::ValuesIn(backends()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace zefu_screenshot::platform
