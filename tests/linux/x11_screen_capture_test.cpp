/*
 * Compares what X11ScreenCapture returns with pixels that the test itself put on the root window.
 * RootPainter paints seeded noise over its own X connection and remembers the colour each pixel
 * should have; mismatches() then holds a captured view against that record or against a separate
 * grab. Some tests also look for System V shared memory in the process's own mappings, to tell
 * when the capture has set itself up. The last two tests change the server's monitors first and
 * open their own capture after that.
 */
#include "platform/linux/x11_screen_capture.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <glib.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
// After gtest: Xlib's macros (None, Bool, ...) would clash with its names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "x_test_support.h"

namespace zefu_screenshot::platform::linux_x11 {
namespace {

using ::testing::HasSubstr;
using Rgb = std::array<int, 3>;

int low_bit(unsigned long mask) {
  int shift = 0;
  // For 0xff00 this gives 8. The test for zero ends the loop on an empty mask, which has no low
  // bit to find.
  while (mask != 0 && (mask & 1) == 0) {
    mask >>= 1;
    ++shift;
  }
  return shift;
}

// Paints the root window through a connection of the test's own, with pixel values drawn at
// random from the visual's masks, and says what colour each pixel should come back as.
class RootPainter {
 public:
  RootPainter() : display_(XOpenDisplay(nullptr)) {
    if (display_ == nullptr)
      std::abort();
    visual_ = DefaultVisual(display_, DefaultScreen(display_));
    depth_ = DefaultDepth(display_, DefaultScreen(display_));
    width_ = DisplayWidth(display_, DefaultScreen(display_));
    height_ = DisplayHeight(display_, DefaultScreen(display_));
  }
  ~RootPainter() { XCloseDisplay(display_); }

  int width() const { return width_; }
  int height() const { return height_; }
  // With these masks a little-endian pixel lies in memory as blue, green, red and an unused byte.
  // The tests expect kBgrx for such a visual and kRgba for another.
  bool is_bgrx_visual() const {
    return depth_ == 24 && visual_->red_mask == 0xff0000 && visual_->green_mask == 0xff00 &&
           visual_->blue_mask == 0xff;
  }

  // Noise over the rectangle; the rest of the root keeps what it had.
  void paint_noise(unsigned seed, int x0 = 0, int y0 = 0, int w = -1, int h = -1) {
    // A negative width or height stands for that of the whole root. Nothing is clipped: the
    // rectangle must lie inside the root, since expected_ is indexed with its coordinates below.
    if (w < 0)
      w = width_;
    if (h < 0)
      h = height_;
    std::mt19937 random(seed);
    // A bytes_per_line of 0 lets Xlib work out the row length from the depth and the 32-bit
    // padding, so the buffer can be allocated only after this call.
    XImage* image = XCreateImage(display_, visual_, depth_, ZPixmap, 0, nullptr, w, h, 32, 0);
    // From malloc because XDestroyImage releases the data with free.
    image->data = static_cast<char*>(std::malloc(std::size_t(image->bytes_per_line) * h));
    unsigned long all = visual_->red_mask | visual_->green_mask | visual_->blue_mask;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x)
        XPutPixel(image, x, y, random() & all);
    }
    GC gc = XCreateGC(display_, DefaultRootWindow(display_), 0, nullptr);
    XPutImage(display_, DefaultRootWindow(display_), gc, image, 0, 0, x0, y0, w, h);
    XFreeGC(display_, gc);
    // The capture reads over another connection, so the server must have carried out the painting
    // before this returns.
    XSync(display_, False);
    // Pixels not painted yet are expected to be black, whatever the root shows there. A test that
    // compares the whole screen therefore has to paint all of it once before it paints a part.
    if (expected_.empty())
      expected_.assign(std::size_t(width_) * height_, Rgb{});
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        // Read back from the image, so the record holds what was really stored at this depth.
        expected_[std::size_t(y0 + y) * width_ + x0 + x] = to_rgb(XGetPixel(image, x, y));
      }
    }
    XDestroyImage(image);
  }

  Rgb expected(int x, int y) const { return expected_[std::size_t(y) * width_ + x]; }

  // What an independent plain grab of the root says is at (x, y) right now.
  std::vector<Rgb> grab(int x0, int y0, int w, int h) {
    XImage* image =
        XGetImage(display_, DefaultRootWindow(display_), x0, y0, w, h, AllPlanes, ZPixmap);
    std::vector<Rgb> out;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x)
        out.push_back(to_rgb(XGetPixel(image, x, y)));
    }
    XDestroyImage(image);
    return out;
  }

 private:
  Rgb to_rgb(unsigned long pixel) const {
    auto channel = [&](unsigned long mask) {
      // The channel's largest value, which is scaled to 255. For a mask of 0xf800 the shift is 11
      // and the top 31, so a channel value of 16 becomes 16 * 255 / 31 = 131.6, rounded to 132. An
      // 8-bit channel keeps its value.
      unsigned long top = mask >> low_bit(mask);
      return int(std::lround(double((pixel & mask) >> low_bit(mask)) * 255.0 / double(top)));
    };
    return {channel(visual_->red_mask), channel(visual_->green_mask), channel(visual_->blue_mask)};
  }

  Display* display_;
  Visual* visual_;
  int depth_;
  int width_;
  int height_;
  std::vector<Rgb> expected_;
};

Rgb pixel_at(const ImageView& view, std::uint32_t x, std::uint32_t y) {
  // Rows follow each other without padding, four bytes to a pixel: in a view 200 wide, pixel (3,
  // 2) starts at byte (2 * 200 + 3) * 4 = 1612.
  const std::uint8_t* p = view.pixels.data() + (std::size_t(y) * view.width + x) * 4;
  if (view.layout == PixelLayout::kBgrx)
    return {p[2], p[1], p[0]};
  return {p[0], p[1], p[2]};
}

// Counts the pixels that differ from `expected` by more than `tolerance` in any channel.
template <class Expected>
int mismatches(const ImageView& view, Expected expected, int tolerance) {
  int bad = 0;
  for (std::uint32_t y = 0; y < view.height; ++y) {
    for (std::uint32_t x = 0; x < view.width; ++x) {
      Rgb want = expected(x, y);
      Rgb got = pixel_at(view, x, y);
      for (int c = 0; c < 3; ++c) {
        if (std::abs(want[c] - got[c]) > tolerance) {
          ++bad;
          // A pixel counts once, even when several of its channels are off.
          break;
        }
      }
    }
  }
  return bad;
}

bool maps_shared_memory() {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line)) {
    // Linux lists an attached System V segment under a name that starts with /SYSV. This sees a
    // segment of whatever origin in the process, so a test can rely on it only while nothing but
    // the capture attaches one.
    if (line.find("SYSV") != std::string::npos)
      return true;
  }
  return false;
}

// What the test's CTest entry says of the server.
bool server_shares_memory() {
  const char* expect_shm = std::getenv("ZEFU_EXPECT_SHM");
  // A missing variable fails the test but still returns a value; ASSERT macros cannot be used in a
  // function that returns one.
  if (expect_shm == nullptr)
    ADD_FAILURE() << "the test's CTest entry says whether the server has MIT-SHM";
  return expect_shm != nullptr && std::string(expect_shm) == "1";
}

class ScreenCaptureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = X11ScreenCapture::open();
    ASSERT_TRUE(opened.has_value()) << opened.error();
    capture_ = std::move(*opened);
    // Scaled from fewer than 8 bits, a channel may round either way.
    tolerance_ = painter_.is_bgrx_visual() ? 0 : 1;
  }

  RootPainter painter_;
  std::unique_ptr<X11ScreenCapture> capture_;
  int tolerance_ = 0;
};

TEST_F(ScreenCaptureTest, TheOnlyScreenIsTheWholeRootWindow) {
  auto screens = capture_->screens();
  ASSERT_TRUE(screens.has_value()) << screens.error();
  ASSERT_EQ(screens->size(), 1u);
  const Screen& screen = screens->front();
  EXPECT_EQ(screen.x, 0);
  EXPECT_EQ(screen.y, 0);
  EXPECT_EQ(screen.width, std::uint32_t(painter_.width()));
  EXPECT_EQ(screen.height, std::uint32_t(painter_.height()));
}

TEST_F(ScreenCaptureTest, ReturnsTheScreensPixelsPackedAtFullSize) {
  painter_.paint_noise(1);
  auto screens = capture_->screens();
  ASSERT_TRUE(screens.has_value()) << screens.error();
  auto view = capture_->capture(screens->front());
  ASSERT_TRUE(view.has_value()) << view.error();

  EXPECT_EQ(view->width, std::uint32_t(painter_.width()));
  EXPECT_EQ(view->height, std::uint32_t(painter_.height()));
  EXPECT_EQ(view->pixels.size(), std::size_t(view->width) * view->height * 4);
  EXPECT_EQ(view->layout, painter_.is_bgrx_visual() ? PixelLayout::kBgrx : PixelLayout::kRgba);
  // The fourth byte is checked in this layout alone; for kBgrx its value is left open.
  if (view->layout == PixelLayout::kRgba) {
    for (std::size_t i = 3; i < view->pixels.size(); i += 4)
      ASSERT_EQ(view->pixels[i], 0xff);
  }
  EXPECT_EQ(mismatches(
                *view, [&](int x, int y) { return painter_.expected(x, y); }, tolerance_),
            0);
  // A second source besides the painter's record: had the root not taken the noise as painted,
  // this grab would show it.
  std::vector<Rgb> grabbed = painter_.grab(0, 0, painter_.width(), painter_.height());
  EXPECT_EQ(mismatches(
                *view, [&](int x, int y) { return grabbed[std::size_t(y) * painter_.width() + x]; },
                tolerance_),
            0);
}

TEST_F(ScreenCaptureTest, KeepsItsBufferAndSeesWhatChanged) {
  auto screens = capture_->screens();
  ASSERT_TRUE(screens.has_value()) << screens.error();
  painter_.paint_noise(2);
  auto first = capture_->capture(screens->front());
  ASSERT_TRUE(first.has_value()) << first.error();
  const std::uint8_t* kept = first->pixels.data();

  painter_.paint_noise(3, 10, 20, 100, 50);
  auto second = capture_->capture(screens->front());
  ASSERT_TRUE(second.has_value()) << second.error();
  // The same address means that the buffer is used again, so the first view now shows the second
  // picture. Callers must be done with a view before they capture anew.
  EXPECT_EQ(second->pixels.data(), kept);
  // Outside the repainted 100 by 50 rectangle the record still holds the noise of seed 2, so this
  // finds both stale pixels and overwritten ones.
  EXPECT_EQ(mismatches(
                *second, [&](int x, int y) { return painter_.expected(x, y); }, tolerance_),
            0);

  EXPECT_EQ(maps_shared_memory(), server_shares_memory());
}

TEST_F(ScreenCaptureTest, GetsReadyWhenTheLoopIsIdleAndThenCapturesWhatIsShown) {
  auto screens = capture_->screens();
  ASSERT_TRUE(screens.has_value()) << screens.error();
  painter_.paint_noise(5);
  capture_->prepare(screens->front());
  EXPECT_FALSE(maps_shared_memory()) << "the caller must not wait for the preparation";
  // Runs what is ready without blocking, until an iteration dispatches nothing.
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  EXPECT_EQ(maps_shared_memory(), server_shares_memory());

  // Painted after the preparation, so a capture that handed out pixels read back then would fail
  // the comparison.
  painter_.paint_noise(6, 30, 40, 200, 100);
  auto view = capture_->capture(screens->front());
  ASSERT_TRUE(view.has_value()) << view.error();
  EXPECT_EQ(mismatches(
                *view, [&](int x, int y) { return painter_.expected(x, y); }, tolerance_),
            0);
}

TEST_F(ScreenCaptureTest, ACaptureBeforeTheLoopRunsDoesTheWorkAndNothingRunsLater) {
  auto screens = capture_->screens();
  ASSERT_TRUE(screens.has_value()) << screens.error();
  painter_.paint_noise(7);
  capture_->prepare(screens->front());
  // Asked for while the first request is still pending, and with an empty size. It must neither
  // spoil the capture that follows nor leave a source behind in the main context.
  capture_->prepare({"ignored", 0, 0, 0, 0});
  auto view = capture_->capture(screens->front());
  ASSERT_TRUE(view.has_value()) << view.error();
  EXPECT_EQ(mismatches(
                *view, [&](int x, int y) { return painter_.expected(x, y); }, tolerance_),
            0);
  // The capture has to cancel the pending preparation; otherwise the loop would do the work a
  // second time.
  EXPECT_FALSE(g_main_context_pending(nullptr));

  // Gone before its loop ran: the pending preparation goes with it.
  capture_->prepare(screens->front());
  // A source that outlived the object would call into freed memory in the loop below.
  capture_.reset();
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  EXPECT_FALSE(maps_shared_memory());
}

TEST_F(ScreenCaptureTest, CapturesARectangleThenTheWholeScreenAgain) {
  painter_.paint_noise(4);
  Screen part{"part", 100, 50, 200, 120};
  auto view = capture_->capture(part);
  ASSERT_TRUE(view.has_value()) << view.error();
  EXPECT_EQ(view->width, 200u);
  EXPECT_EQ(view->height, 120u);
  EXPECT_EQ(view->pixels.size(), 200u * 120 * 4);
  // The view's own (0, 0) is the root's (100, 50), hence the offsets into the record.
  EXPECT_EQ(
      mismatches(
          *view, [&](int x, int y) { return painter_.expected(100 + x, 50 + y); }, tolerance_),
      0);

  // After the smaller rectangle the capture has to return to the full size, with rows of the full
  // width again.
  auto screens = capture_->screens();
  ASSERT_TRUE(screens.has_value()) << screens.error();
  auto whole = capture_->capture(screens->front());
  ASSERT_TRUE(whole.has_value()) << whole.error();
  EXPECT_EQ(whole->width, std::uint32_t(painter_.width()));
  EXPECT_EQ(whole->pixels.size(), std::size_t(whole->width) * whole->height * 4);
  EXPECT_EQ(mismatches(
                *whole, [&](int x, int y) { return painter_.expected(x, y); }, tolerance_),
            0);
}

TEST_F(ScreenCaptureTest, RefusesScreensOutsideTheRootWindow) {
  const std::uint32_t w = painter_.width();
  const std::uint32_t h = painter_.height();
  // The first three each reach one pixel past an edge: "lower" starts at 1 with the full height
  // and so ends at h + 1. The last has no width.
  const Screen cases[] = {
      {"wider", 0, 0, w + 1, h},
      {"lower", 0, 1, w, h},
      {"left-of-root", -1, 0, 10, 10},
      {"empty", 0, 0, 0, 10},
  };
  for (const Screen& screen : cases) {
    auto view = capture_->capture(screen);
    ASSERT_FALSE(view.has_value()) << screen.name;
    EXPECT_THAT(view.error(), HasSubstr("\"" + screen.name + "\"")) << screen.name;
  }
  // A refused screen leaves the facility working.
  auto screens = capture_->screens();
  ASSERT_TRUE(screens.has_value()) << screens.error();
  EXPECT_TRUE(capture_->capture(screens->front()).has_value());
}

// Run on one wide screen that the test splits into two monitors.
TEST(ScreenCaptureMonitors, ListsMonitorsInTheServersOrderAndCapturesTheFirstAtItsSize) {
  RootPainter painter;
  ASSERT_EQ(painter.width(), 1280);
  ASSERT_EQ(painter.height(), 480);
  // Made right first: the server's order is the order of making, not the position.
  ASSERT_EQ(testing::shell("xrandr --setmonitor right 640/170x480/127+640+0 none"), 0);
  ASSERT_EQ(testing::shell("xrandr --setmonitor left 640/170x480/127+0+0 none"), 0);
  auto opened = X11ScreenCapture::open();
  ASSERT_TRUE(opened.has_value()) << opened.error();
  auto& capture = **opened;

  auto screens = capture.screens();
  ASSERT_TRUE(screens.has_value()) << screens.error();
  // At least two, as the server may list further monitors after these.
  ASSERT_GE(screens->size(), 2u);
  EXPECT_EQ((*screens)[0].name, "right");
  EXPECT_EQ((*screens)[0].x, 640);
  EXPECT_EQ((*screens)[0].width, 640u);
  EXPECT_EQ((*screens)[0].height, 480u);
  EXPECT_EQ((*screens)[1].name, "left");
  EXPECT_EQ((*screens)[1].x, 0);

  painter.paint_noise(5);
  auto view = capture.capture((*screens)[0]);
  ASSERT_TRUE(view.has_value()) << view.error();
  EXPECT_EQ(view->width, 640u);
  EXPECT_EQ(view->height, 480u);
  EXPECT_EQ(view->pixels.size(), 640u * 480 * 4);
  // The first monitor starts at x = 640, so the view's column 0 is the root's column 640. A
  // tolerance of 0 asks for channels that need no rounding.
  EXPECT_EQ(mismatches(
                *view, [&](int x, int y) { return painter.expected(640 + x, y); }, 0),
            0);
}

// Run on a server whose only output the test switches off.
TEST(ScreenCaptureWithoutMonitors, TheWholeRootWindowIsTheScreen) {
  RootPainter painter;
  // The server then refuses to shrink the root window, so xrandr fails; the output is off all
  // the same.
  testing::shell("xrandr --output screen --off 2>/dev/null");
  // The pipeline's status is that of grep, which asks for the whole line. Were a monitor still
  // listed, the test would not reach the case it is for.
  ASSERT_EQ(testing::shell("xrandr --listmonitors | grep -qx 'Monitors: 0'"), 0);
  auto opened = X11ScreenCapture::open();
  ASSERT_TRUE(opened.has_value()) << opened.error();
  auto screens = (*opened)->screens();
  ASSERT_TRUE(screens.has_value()) << screens.error();
  ASSERT_EQ(screens->size(), 1u);
  EXPECT_EQ((*screens)[0].x, 0);
  EXPECT_EQ((*screens)[0].y, 0);
  // The painter read its size before the output went off, so this also shows that the root window
  // kept it.
  EXPECT_EQ((*screens)[0].width, std::uint32_t(painter.width()));
  EXPECT_EQ((*screens)[0].height, std::uint32_t(painter.height()));

  painter.paint_noise(6);
  auto view = (*opened)->capture((*screens)[0]);
  ASSERT_TRUE(view.has_value()) << view.error();
  EXPECT_EQ(mismatches(
                *view, [&](int x, int y) { return painter.expected(x, y); }, 0),
            0);
}

}  // namespace
}  // namespace zefu_screenshot::platform::linux_x11
