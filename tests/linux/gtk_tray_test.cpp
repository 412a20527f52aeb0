/*
 * Runs the tray icon against a real `trayer` process on the X server and checks what a user would
 * see and cause. The suite starts GTK, the tray program and one icon, which the fixture's tests
 * share. Before each test the icon has to stop moving, because its position is what the mouse
 * commands aim at. Input comes from xdotool run through the shell, while the GTK main loop is
 * pumped so that the icon's callbacks can append to shared static lists that the tests then
 * compare. Window properties and pixels are read back over a separate X connection, and a last
 * test without the fixture covers images that are refused.
 */
#include "platform/linux/gtk_tray.h"

#include <csignal>
#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
// After gtest: Xlib's macros (None, Bool, ...) would clash with its names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gtk/gtk.h>
#include <sys/wait.h>

#include "x_test_support.h"

namespace zefu_screenshot::platform {

// Lets gmock's ElementsAre compare events. It stands outside the unnamed namespace so that
// argument-dependent lookup from inside gmock finds it.
bool operator==(const TrayIconEvent& a, const TrayIconEvent& b) {
  return a.kind == b.kind && a.button == b.button && a.state == b.state;
}
// NOLINTNEXTLINE(readability-identifier-naming): the name gtest looks up to print a value.
void PrintTo(const TrayIconEvent& e, std::ostream* out) {
  *out << "{kind " << int(e.kind) << ", button " << int(e.button) << ", state " << int(e.state)
       << "}";
}

namespace linux_x11 {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using testing::pump_for;
using testing::pump_until;
using testing::shell;
using Event = TrayIconEvent;

// Opaque, with three different channel values, so a mix-up of channel order shows: red and blue
// swapped would read back as 90, 30, 200.
constexpr std::uint8_t kColour[4] = {200, 30, 90, 255};

MenuItem item(const char* id, const char* text) {
  MenuItem item;
  item.id = id;
  item.text = text;
  return item;
}

// The icon as other X clients see it: its window (found by the class the id gave it) and where
// it is on the screen.
struct IconWindow {
  ::Window window = 0;
  ::Window parent = 0;
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

// Has its own display connection, apart from GTK's, so what it reads is what the X server holds
// for any client.
class XView {
 public:
  XView() : display_(XOpenDisplay(nullptr)) {}
  ~XView() { XCloseDisplay(display_); }

  ::Window root() const { return DefaultRootWindow(display_); }

  // Searches the whole window tree from the root; empty when no window of that name is currently
  // viewable.
  std::optional<IconWindow> find_viewable(const std::string& class_name) {
    return find(DefaultRootWindow(display_), class_name);
  }

  // Reads at most 1024 units of 32 bits, that is 4096 bytes. A property that is absent or not of
  // type UTF8_STRING gives an empty string.
  std::string utf8_property(::Window window, const char* name) {
    Atom utf8 = XInternAtom(display_, "UTF8_STRING", False);
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    std::string value;
    if (XGetWindowProperty(display_, window, XInternAtom(display_, name, False), 0, 1024, False,
                           utf8, &type, &format, &count, &after, &data) == Success &&
        data != nullptr) {
      value.assign(reinterpret_cast<char*>(data), count);
      XFree(data);
    }
    return value;
  }

  // Reads from the root window, whose image includes the visible windows inside it, so this is the
  // colour on screen. The shifts expect red in bits 16 to 23: 0xC81E5A becomes 200, 30, 90.
  std::array<int, 3> pixel(int x, int y) {
    XImage* image =
        XGetImage(display_, DefaultRootWindow(display_), x, y, 1, 1, AllPlanes, ZPixmap);
    unsigned long p = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    return {int((p >> 16) & 0xff), int((p >> 8) & 0xff), int(p & 0xff)};
  }

 private:
  // Depth first, ending at the first match. A window with the right name that is not viewable is
  // no match, and the search goes on into its children.
  std::optional<IconWindow> find(::Window window, const std::string& class_name) {
    XClassHint hint{};
    if (XGetClassHint(display_, window, &hint) != 0) {
      bool match = hint.res_name != nullptr && class_name == hint.res_name;
      XFree(hint.res_name);
      XFree(hint.res_class);
      XWindowAttributes attributes;
      if (match && XGetWindowAttributes(display_, window, &attributes) &&
          attributes.map_state == IsViewable) {
        IconWindow icon{window, 0, 0, 0, attributes.width, attributes.height};
        ::Window child;
        // A window's own attributes give its position relative to its parent, which for an
        // embedded icon is not the screen position; its corner 0, 0 is therefore translated to
        // root coordinates.
        XTranslateCoordinates(display_, window, DefaultRootWindow(display_), 0, 0, &icon.x, &icon.y,
                              &child);
        ::Window root;
        ::Window* children = nullptr;
        unsigned count = 0;
        // Wanted only for the parent, which tells an embedded icon from a top-level one; the child
        // list comes along and has to be freed.
        XQueryTree(display_, window, &root, &icon.parent, &children, &count);
        if (children)
          XFree(children);
        return icon;
      }
    }
    ::Window root, parent;
    ::Window* children = nullptr;
    unsigned count = 0;
    std::optional<IconWindow> found;
    if (XQueryTree(display_, window, &root, &parent, &children, &count) != 0) {
      for (unsigned i = 0; i < count && !found; ++i)
        found = find(children[i], class_name);
      if (children)
        XFree(children);
    }
    return found;
  }

  Display* display_;
};

// A mapped window of this process that holds a menu, or a tooltip with this text.
bool menu_is_open() {
  bool open = false;
  GList* windows = gtk_window_list_toplevels();
  for (GList* w = windows; w != nullptr; w = w->next) {
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(w->data));
    if (child && GTK_IS_MENU(child) && gtk_widget_get_mapped(GTK_WIDGET(w->data)))
      open = true;
  }
  // Only the list belongs to the caller, not the windows in it.
  g_list_free(windows);
  return open;
}

// Appends the text of every label below the widget, in order and with no separator. It uses forall
// rather than foreach because that also visits a container's internal children.
void collect_labels(GtkWidget* widget, std::string* text) {
  if (GTK_IS_LABEL(widget))
    *text += gtk_label_get_text(GTK_LABEL(widget));
  if (GTK_IS_CONTAINER(widget)) {
    gtk_container_forall(
        GTK_CONTAINER(widget),
        [](GtkWidget* child, gpointer data) {
          collect_labels(child, static_cast<std::string*>(data));
        },
        text);
  }
}

// Empty while no tooltip is mapped, so it can be polled until the expected text appears.
std::string shown_tooltip() {
  std::string text;
  GList* windows = gtk_window_list_toplevels();
  for (GList* w = windows; w != nullptr; w = w->next) {
    GtkWindow* window = GTK_WINDOW(w->data);
    if (gtk_window_get_type_hint(window) == GDK_WINDOW_TYPE_HINT_TOOLTIP &&
        gtk_widget_get_mapped(GTK_WIDGET(window))) {
      collect_labels(GTK_WIDGET(window), &text);
    }
  }
  g_list_free(windows);
  return text;
}

class TrayTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
    const gchar* argv[] = {"trayer", "--edge",        "top",  "--align",
                           "right",  "--SetDockType", "true", nullptr};
    GError* error = nullptr;
    // Without the do-not-reap flag GLib would collect the child itself, and the waitpid in the
    // suite's teardown would have nothing to wait for.
    ASSERT_TRUE(g_spawn_async(nullptr, const_cast<gchar**>(argv), nullptr,
                              GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD), nullptr,
                              nullptr, &trayer_, &error))
        << error->message;
    pump_for(500ms);  // trayer takes the tray selection

    std::vector<std::uint8_t> pixels;
    // One flat colour, so the pixel at the icon's centre stays the same whatever size the tray
    // scales it to.
    for (int i = 0; i < 32 * 32; ++i)
      pixels.insert(pixels.end(), kColour, kColour + 4);
    // The suite owns the tray through a raw pointer from here on and deletes it in its teardown,
    // not during static destruction.
    tray_ = make_gtk_tray().release();
    TrayIconSpec spec;
    spec.id = "main-tray";
    spec.tooltip = "ZEFU截图 - 运行中";
    spec.title = "ZEFU截图";
    spec.image = {32, 32, PixelLayout::kRgba, pixels};
    spec.menu = {item("show", "显示窗口"), item("screenshot", "立即截图"),
                 MenuItem::make_separator(), item("quit", "退出")};
    // Both callbacks outlive any single test object, so they write to static lists instead of
    // fixture members.
    spec.on_menu_event = [](const std::string& id) { chosen_.push_back(id); };
    spec.on_icon_event = [](const Event& e) { events_.push_back(e); };
    auto created = tray_->create_icon(std::move(spec));
    ASSERT_TRUE(created.has_value()) << created.error();
  }

  static void TearDownTestSuite() {
    delete tray_;
    // The icon is gone before its tray is stopped. The check matters when the spawn failed: kill
    // with pid 0 would signal this whole process group.
    if (trayer_ > 0) {
      kill(trayer_, SIGTERM);
      waitpid(trayer_, nullptr, 0);
    }
  }

  void SetUp() override {
    // Placed by the tray; the position settles a while after embedding.
    std::optional<IconWindow> last;
    auto settled = std::chrono::steady_clock::now();
    ASSERT_TRUE(pump_until(
        [&] {
          auto now = x_.find_viewable("main-tray");
          // Any move, or the icon being missing, restarts the clock. An icon that shifts after 600
          // ms therefore needs another 700 ms at rest. Success implies that `last` holds a value,
          // which the dereference below relies on.
          if (!now || !last || now->x != last->x || now->y != last->y) {
            last = now;
            settled = std::chrono::steady_clock::now();
            return false;
          }
          return std::chrono::steady_clock::now() - settled > 700ms;
        },
        10s))
        << "the icon never settled in the tray";
    icon_ = *last;
    // Cleared after settling, so that events left from an earlier test and delivered during the
    // wait are dropped.
    events_.clear();
    chosen_.clear();
  }

  void TearDown() override {
    // A menu left open by a failed test would take the next test's input. Escape is sent only when
    // there is one.
    if (menu_is_open())
      shell("xdotool key Escape");
    pump_until([] { return !menu_is_open(); }, 2s);
  }

  // The icon's middle as xdotool arguments: x 100 and width 24 give 112.
  std::string at_icon() const {
    return std::to_string(icon_.x + icon_.width / 2) + " " +
           std::to_string(icon_.y + icon_.height / 2);
  }

  static inline GPid trayer_ = 0;
  static inline Tray* tray_ = nullptr;
  static inline std::vector<Event> events_;
  static inline std::vector<std::string> chosen_;
  XView x_;
  IconWindow icon_;
};

TEST_F(TrayTest, EmbedsInTheTrayWithItsTitleAndImage) {
  // Embedded: a child of the tray's window, not a top-level window of its own.
  EXPECT_NE(icon_.parent, x_.root());
  EXPECT_GT(icon_.width, 0);
  EXPECT_EQ(x_.utf8_property(icon_.window, "_NET_WM_NAME"), "ZEFU截图");
  auto centre = x_.pixel(icon_.x + icon_.width / 2, icon_.y + icon_.height / 2);
  EXPECT_EQ(centre, (std::array<int, 3>{kColour[0], kColour[1], kColour[2]}));
}

TEST_F(TrayTest, ShowsItsTooltipUnderThePointer) {
  // The nudge by one pixel gives the icon a motion event after the pointer has already come to
  // rest on it.
  ASSERT_EQ(shell("xdotool mousemove " + at_icon() + " sleep 0.2 mousemove_relative 1 1"), 0);
  EXPECT_TRUE(pump_until([] { return shown_tooltip() == "ZEFU截图 - 运行中"; }, 5s))
      << "shown: \"" << shown_tooltip() << "\"";
  // Takes the pointer off the icon, so the hover does not carry over into the next test.
  shell("xdotool mousemove 0 400");
}

TEST_F(TrayTest, ALeftClickIsReportedPressedThenReleasedAndOpensNoMenu) {
  ASSERT_EQ(shell("xdotool mousemove " + at_icon() + " click 1"), 0);
  pump_until([] { return events_.size() >= 2; }, 3s);
  // Time for a surplus event or an unwanted menu to turn up; without it the checks below could
  // pass too early.
  pump_for(300ms);
  EXPECT_THAT(
      events_,
      ElementsAre(Event{Event::Kind::kClick, Event::Button::kLeft, Event::ButtonState::kPressed},
                  Event{Event::Kind::kClick, Event::Button::kLeft, Event::ButtonState::kReleased}));
  EXPECT_FALSE(menu_is_open());
}

TEST_F(TrayTest, ADoubleClickIsReportedBetweenTheClicks) {
  ASSERT_EQ(shell("xdotool mousemove " + at_icon() + " click --repeat 2 --delay 80 1"), 0);
  pump_until([] { return events_.size() >= 5; }, 3s);
  pump_for(300ms);
  using K = Event::Kind;
  using S = Event::ButtonState;
  const auto left = Event::Button::kLeft;
  // GDK reports the second press twice, first as a plain press and then as a double click, which
  // makes five events for two clicks.
  EXPECT_THAT(
      events_,
      ElementsAre(Event{K::kClick, left, S::kPressed}, Event{K::kClick, left, S::kReleased},
                  Event{K::kClick, left, S::kPressed}, Event{K::kDoubleClick, left, S::kPressed},
                  Event{K::kClick, left, S::kReleased}));
  EXPECT_FALSE(menu_is_open());
}

TEST_F(TrayTest, ARightPressOpensTheMenuAndAChoiceIsReportedById) {
  struct Case {
    int downs;
    const char* id;
  };
  // The separator is passed over.
  for (Case c : {Case{1, "show"}, Case{2, "screenshot"}, Case{3, "quit"}}) {
    chosen_.clear();
    events_.clear();
    ASSERT_EQ(shell("xdotool mousemove " + at_icon() + " click 3"), 0);
    ASSERT_TRUE(pump_until(menu_is_open, 3s)) << c.id;
    ASSERT_FALSE(events_.empty());
    // Only the first event is compared, so the test does not depend on whether the release is
    // reported once the menu is open.
    EXPECT_EQ(events_.front(),
              (Event{Event::Kind::kClick, Event::Button::kRight, Event::ButtonState::kPressed}));
    pump_for(200ms);
    std::string keys;
    // The first Down selects the first entry, so "quit", the fourth item with the separator
    // counted, takes three.
    for (int i = 0; i < c.downs; ++i)
      keys += " Down";
    ASSERT_EQ(shell("xdotool key" + keys + " Return"), 0);
    EXPECT_TRUE(pump_until([] { return !chosen_.empty(); }, 3s)) << c.id;
    EXPECT_THAT(chosen_, ElementsAre(c.id));
    // The next round's right click must find the icon with no menu still open.
    EXPECT_TRUE(pump_until([] { return !menu_is_open(); }, 3s));
  }
}

TEST(TrayImage, AnImageWithoutEnoughPixelsIsRefused) {
  // This test has no fixture and may be run alone, so it starts GTK itself; a repeated call does
  // no harm.
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
  // One byte less than the 1024 that 16x16 RGBA pixels take, the nearest size that has to be
  // refused.
  std::vector<std::uint8_t> short_pixels(16 * 16 * 4 - 1);
  struct Case {
    ImageView image;
    const char* error;
  };
  for (const Case& c :
       {Case{{0, 0, PixelLayout::kRgba, {}}, "empty"},
        Case{{16, 16, PixelLayout::kRgba, short_pixels}, "does not hold a 16x16 image"}}) {
    auto tray = make_gtk_tray();
    TrayIconSpec spec;
    spec.id = "bad";
    spec.image = c.image;
    auto created = tray->create_icon(std::move(spec));
    ASSERT_FALSE(created.has_value());
    EXPECT_THAT(created.error(), ::testing::HasSubstr(c.error));
  }
}

}  // namespace
}  // namespace linux_x11
}  // namespace zefu_screenshot::platform
