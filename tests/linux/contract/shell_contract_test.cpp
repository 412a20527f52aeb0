// The fake and the GTK shell answer the same window operations and events the same way.

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "manifest/app_context.h"
#include "platform/commands.h"
#include "platform/linux/gtk_app_builder.h"
#include "platform/linux/gtk_app_window.h"
#include "platform/testing/fake_app.h"
#include "x_test_support.h"

namespace zefu_screenshot::platform {
namespace {

using namespace std::chrono_literals;
using Kind = WindowEvent::Kind;
using Done = std::expected<void, std::string>;
using Visible = std::expected<bool, std::string>;

// One window implementation and the way to close it from outside. Tests reach it through the
// Window interface; only request_close casts to the concrete type, so it must be given a window
// from the same backend's open.
struct WindowBackend {
  std::string name;
  std::function<std::unique_ptr<Window>()> open;
  // What a user's click on the close button does.
  std::function<void(Window&)> request_close;
};

std::vector<WindowBackend> window_backends() {
  return {
      {"fake", [] { return std::make_unique<testing::FakeWindow>("main"); },
       [](Window& window) {
         static_cast<testing::FakeWindow&>(window).send(Kind::kCloseRequested);
       }},
      {"gtk",
       []() -> std::unique_ptr<Window> {
         // Static, so the windows opened here share one web context that is created on first use
         // and stays alive until the process ends.
         static WebKitWebContext* context = webkit_web_context_new();
         manifest::WindowDefinition definition;
         definition.title = "contract";
         auto window = linux_x11::GtkAppWindow::create(definition, context, {});
         if (!window)
           ADD_FAILURE() << window.error();
         return window ? std::move(*window) : nullptr;
       },
       [](Window& window) {
         // GTK queues the close request for its main loop, so the loop has to run for a moment
         // before the test looks at the events.
         gtk_window_close(static_cast<linux_x11::GtkAppWindow&>(window).gtk_window());
         zefu_screenshot::testing::pump_for(50ms);
       }},
  };
}

class WindowContract : public ::testing::TestWithParam<WindowBackend> {};

TEST_P(WindowContract, ShowHideAndFocusSetWhatIsVisible) {
  auto window = GetParam().open();
  ASSERT_NE(window, nullptr);
  struct Step {
    std::string operation;
    bool visible_after;
  };
  // "none" matches no branch below and so checks that a new window starts visible. The second
  // "hide" and the last "show" check that repeating an operation is no error, and "set_focus" has
  // to bring back a hidden window.
  const Step steps[] = {
      {"none", true},  {"hide", false},     {"hide", false},      {"show", true},
      {"hide", false}, {"set_focus", true}, {"unminimize", true}, {"show", true},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.operation);
    // Starts out as success, which is what the "none" step reports.
    std::expected<void, std::string> done{};
    if (step.operation == "hide")
      done = window->hide();
    else if (step.operation == "show")
      done = window->show();
    else if (step.operation == "set_focus")
      done = window->set_focus();
    else if (step.operation == "unminimize")
      done = window->unminimize();
    EXPECT_TRUE(done.has_value()) << done.error();
    EXPECT_EQ(window->is_visible(), Visible(step.visible_after));
  }
}

// Closes the same window twice, first refused and then allowed, and follows the events that two
// listeners receive.
TEST_P(WindowContract, ARefusedCloseKeepsTheWindowAnUnrefusedOneDestroysIt) {
  auto window = GetParam().open();
  ASSERT_NE(window, nullptr);
  std::vector<Kind> seen;
  std::vector<Kind> seen_by_late;
  bool refuse = true;
  // Focus and geometry events come as the window system pleases; these two are the contract.
  auto counts = [](Kind kind) { return kind == Kind::kCloseRequested || kind == Kind::kDestroyed; };
  window->on_window_event([&](WindowEvent& event) {
    if (!counts(event.kind))
      return;
    seen.push_back(event.kind);
    if (event.kind == Kind::kCloseRequested) {
      // The listener answers through the event itself: the window reads this flag after delivery
      // to decide whether to go on and destroy itself.
      event.prevent_close = refuse;
      // Added during a delivery: sees the events after this one.
      if (seen_by_late.empty() && seen.size() == 1) {
        // The size check limits this to the first close request, so the late listener is added
        // once.
        window->on_window_event([&](WindowEvent& later) {
          if (counts(later.kind))
            seen_by_late.push_back(later.kind);
        });
      }
    }
  });

  GetParam().request_close(*window);
  EXPECT_EQ(seen, std::vector<Kind>{Kind::kCloseRequested});
  EXPECT_TRUE(seen_by_late.empty());
  EXPECT_EQ(window->is_visible(), Visible(true));

  // The listener holds this variable by reference, so the change takes effect without registering
  // again.
  refuse = false;
  GetParam().request_close(*window);
  EXPECT_EQ(seen,
            (std::vector<Kind>{Kind::kCloseRequested, Kind::kCloseRequested, Kind::kDestroyed}));
  // One entry fewer than in seen: the first request was already being delivered when this listener
  // was added.
  EXPECT_EQ(seen_by_late, (std::vector<Kind>{Kind::kCloseRequested, Kind::kDestroyed}));
  // The Window object outlives the window it stands for, and each operation must then return this
  // error, with the same text in both backends.
  const std::string gone = "window main has been destroyed";
  EXPECT_EQ(window->hide(), Done(std::unexpected(gone)));
  EXPECT_EQ(window->show(), Done(std::unexpected(gone)));
  EXPECT_EQ(window->set_focus(), Done(std::unexpected(gone)));
  EXPECT_EQ(window->unminimize(), Done(std::unexpected(gone)));
  EXPECT_EQ(window->is_visible(), Visible(std::unexpected(gone)));
}

INSTANTIATE_TEST_SUITE_P(Backends, WindowContract, ::testing::ValuesIn(window_backends()),
                         [](const auto& info) { return info.param.name; });

// Runs `check` with an App of each kind: the fake, and the GTK shell from inside its setup step.
struct AppBackend {
  std::string name;
  // Takes a callback because the GTK app is handed out only while run() is active, so the check
  // has to go to the app.
  std::function<void(const std::function<void(App&)>& check)> with_app;
};

std::vector<AppBackend> app_backends() {
  return {
      {"fake",
       [](const std::function<void(App&)>& check) {
         testing::FakeApp app;
         check(app);
       }},
      {"gtk",
       [](const std::function<void(App&)>& check) {
         linux_x11::GtkAppBuilder builder(linux_x11::open_services);
         builder.setup([&](App& app) -> std::expected<void, std::string> {
           check(app);
           // Asks the main loop to end, so that run() below returns with this code. Failed
           // expectations inside check are recorded by gtest and do not alter it.
           app.exit(0);
           return {};
         });
         EXPECT_EQ(builder.run(manifest::build_app_context({})), 0);
       }},
  };
}

class AppContract : public ::testing::TestWithParam<AppBackend> {};

TEST_P(AppContract, EventNamesFollowTheRule) {
  GetParam().with_app([](App& app) {
    // The second name puts the allowed signs together: letters of both cases, a digit, "-", "/",
    // ":" and "_".
    for (std::string name : {"trigger-screenshot", "a-b/c:d_E9"})
      EXPECT_TRUE(app.emit(name, nullptr).has_value()) << name;
    // Refused are the empty name, a space, a dot, letters outside ASCII and a semicolon, each with
    // the error text that invalid_event_name builds for that name.
    for (std::string name : {"", "with space", "dot.name", "截图", "a;b"}) {
      EXPECT_EQ(app.emit(name, {{"n", 1}}), Done(std::unexpected(invalid_event_name(name))))
          << name;
    }
  });
}

INSTANTIATE_TEST_SUITE_P(Backends, AppContract, ::testing::ValuesIn(app_backends()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace zefu_screenshot::platform

// GTK has to be initialised before a test opens a window, which is why the program has its own
// main. gtest goes first and takes its flags out of argv.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // gtk_init_check reports a display it cannot open instead of ending the process. The code 2
  // keeps that apart from failed tests, for which RUN_ALL_TESTS returns 1.
  if (!gtk_init_check(nullptr, nullptr))
    return 2;
  return RUN_ALL_TESTS();
}
