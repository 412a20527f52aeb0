/*
 * Drives run_app as a whole with a FakeBuilder in place of the real platform. run_app reads the
 * settings and the counter from the data folder, so the fixture writes both files before each
 * test. It then installs plugins, state, command handler and setup step on the builder and runs
 * it; the builder's loop function is where a test sends hot keys, commands or tray choices. The
 * builder outlives the run, so its application's state and records can be examined afterwards.
 */
#include "src/start_up.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/fatal.h"
#include "manifest/app_context.h"
#include "platform/testing/fake_builder.h"
#include "src/app_state.h"
#include "test_support.h"

namespace zefu_screenshot {
namespace {

using platform::CommandRequest;
using platform::HotkeyEvent;
using platform::HotkeyState;
using platform::testing::FakeBuilder;
using testing::ScopedEnv;
using testing::TempAppData;
using testing::TempFolder;
using testing::write_file;

class StartUpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = default_settings();
    // The hot key and save folder are set apart from the defaults, so a test can tell loaded
    // settings from the fallback.
    saved_.hotkey = "Ctrl+F5";
    saved_.save_path = saves_.path().string();
    write_file(appdata_.folder() / "settings.json", *settings_to_json(saved_));
    // A starting number other than 1, which is what the counter begins with when no data folder is
    // found.
    write_file(appdata_.folder() / "counter.txt", "41");
  }

  // run_app's exit code and what it wrote to standard error.
  static std::pair<int, std::string> run(FakeBuilder& builder) {
    ::testing::internal::CaptureStderr();
    // run_app returns its exit code here; the fatal cases end the process instead and need a death
    // test.
    int code = run_app(builder, manifest::EmbeddedPageAssets{});
    return {code, ::testing::internal::GetCapturedStderr()};
  }

  TempAppData appdata_;
  TempFolder saves_;
  AppSettings saved_;
};

TEST_F(StartUpTest, InstallsEverythingInOrderThenRunsTheLoop) {
  FakeBuilder builder;
  builder.loop = [](FakeBuilder& b) { b.app.exit(0); };
  auto [code, errors] = run(builder);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(errors, "");
  // Comparing the full list checks the order as well as the presence of each step: the state goes
  // in before the command handler and the setup step, and run comes last.
  EXPECT_EQ(builder.installs,
            (std::vector<std::string>{"plugin_shell", "plugin_notification", "plugin_dialog",
                                      "plugin_global_shortcut", "state", "invoke_handler", "setup",
                                      "run"}));
  auto* state = builder.app.state().find<AppState>();
  ASSERT_NE(state, nullptr);
  // The lock lasts for this one statement, so the next check can take its own.
  EXPECT_EQ(*state->counter.lock(), 41u);
  EXPECT_EQ(*state->settings.lock(), saved_);
  // The setup step ran: tray icon, hot key, close handler.
  EXPECT_EQ(builder.app.tray().icons.size(), 1u);
  EXPECT_EQ(builder.app.hotkeys().registered(),
            (std::vector<HotkeyCombo>{{{Modifier::kControl}, Key::kF5}}));
  EXPECT_EQ(builder.app.window("main")->handler_count(), 1u);
}

TEST_F(StartUpTest, TheInstalledHandlersAreTheService) {
  FakeBuilder builder;
  std::vector<platform::CommandReply> replies;
  builder.loop = [&](FakeBuilder& b) {
    // This event leaves its state at the default, which counts as a press and takes capture 41.
    // The release after it must take none, or the command below would return 43.png instead of
    // 42.png.
    b.report_hotkey(HotkeyEvent{.combo = {{Modifier::kControl}, Key::kF5}});
    b.report_hotkey(
        HotkeyEvent{.combo = {{Modifier::kControl}, Key::kF5}, .state = HotkeyState::kReleased});
    replies.push_back(b.invoke(CommandRequest{.name = "take_screenshot"}));
    replies.push_back(b.invoke(CommandRequest{.name = "take_save"}));
    replies.push_back(b.invoke(CommandRequest{.name = "quit_app"}));
  };
  auto [code, errors] = run(builder);
  EXPECT_EQ(code, 0);
  // A counter file of 41 numbers the first captures whatever the mode.
  EXPECT_TRUE(std::filesystem::exists(saves_.path() / "41.png"));
  ASSERT_EQ(replies.size(), 3u);
  EXPECT_EQ(replies[0], platform::CommandReply((saves_.path() / "42.png").string()));
  // An unknown command is answered with an error and leaves the application running, as the next
  // reply shows.
  EXPECT_EQ(replies[1].error(), "Command take_save not found");
  EXPECT_EQ(replies[2], platform::CommandReply(nullptr));
  // Two captures were made, so the counter went from 41 to 43.
  EXPECT_EQ(*builder.app.state().find<AppState>()->counter.lock(), 43u);
}

// Changes the settings between start-up's reading and the setup step.
class LateChangeBuilder : public FakeBuilder {
 public:
  // Memory and disk get different hot keys, Alt+A and Alt+B, so the registered one tells which
  // source the setup step used. The base class must run last, because the setup step happens
  // inside it.
  int run(manifest::AppContext&& context) override {
    app.state().find<AppState>()->settings.lock()->hotkey = "Alt+A";
    AppSettings changed = default_settings();
    changed.hotkey = "Alt+B";
    write_file(data_folder / "settings.json", *settings_to_json(changed));
    return FakeBuilder::run(std::move(context));
  }
  // To be set before run, which writes settings.json below it.
  std::filesystem::path data_folder;
};

TEST_F(StartUpTest, SetupRegistersTheHotKeyAsLoadedAtStartUp) {
  LateChangeBuilder builder;
  builder.data_folder = appdata_.folder();
  run(builder);
  // Neither late value appears: the setup step works from the text read at the start.
  EXPECT_EQ(builder.app.hotkeys().calls, std::vector<std::string>{"register Control+F5"});
}

TEST_F(StartUpTest, HotKeyProblemsDoNotStopStartUp) {
  struct Case {
    std::string hotkey;
    std::optional<std::string> refusal;
    std::string errors;
  };
  // The first two texts hold no key, so nothing is asked of the hot keys and nothing is printed.
  // The third is valid but refused, which prints one line; the exit code is 0 in all three.
  const Case cases[] = {
      {"Ctrl+Alt", std::nullopt, ""},
      {"", std::nullopt, ""},
      {"Ctrl+F5", "Control+F5 is held by another program",
       "注册快捷键失败: Control+F5 is held by another program\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hotkey);
    saved_.hotkey = c.hotkey;
    // run_app reads the file itself, so changing saved_ alone would have no effect.
    write_file(appdata_.folder() / "settings.json", *settings_to_json(saved_));
    FakeBuilder builder;
    builder.app.hotkeys().refusal = c.refusal;
    builder.loop = [](FakeBuilder& b) { b.app.tray().choose("quit"); };
    auto [code, errors] = run(builder);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(errors, c.errors);
    EXPECT_TRUE(builder.app.hotkeys().registered().empty());
    EXPECT_EQ(builder.app.tray().icons.size(), 1u);
  }
}

TEST_F(StartUpTest, WithoutADataFolderStartsFromTheDefaults) {
  // Hides the folder that the fixture filled: its files still exist but can no longer be found.
  ScopedEnv a("APPDATA", std::nullopt), x("XDG_CONFIG_HOME", std::nullopt), h("HOME", std::nullopt);
  FakeBuilder builder;
  run(builder);
  auto* state = builder.app.state().find<AppState>();
  ASSERT_NE(state, nullptr);
  // 1 and not 41, so the fixture's counter file was not read.
  EXPECT_EQ(*state->counter.lock(), 1u);
  EXPECT_EQ(*state->settings.lock(), default_settings());
  EXPECT_EQ(builder.app.hotkeys().calls, std::vector<std::string>{"register Alt+Shift+KeyS"});
}

TEST_F(StartUpTest, AFailedSetupStepIsFatal) {
  // The whole run happens in the child process, including the planted failure. The error that the
  // setup step returns becomes the fatal exit code, with its text on standard error.
  EXPECT_EXIT(
      {
        FakeBuilder builder;
        builder.app.tray().failure = "no tray host";
        run_app(builder, manifest::EmbeddedPageAssets{});
      },
      ::testing::ExitedWithCode(kFatalExitCode), "no tray host");
}

// The state holds one object per type, so run_app's own AppState is refused; the message names the
// type.
TEST_F(StartUpTest, AnAppStateRegisteredAlreadyIsFatal) {
  EXPECT_EXIT(
      {
        FakeBuilder builder;
        builder.app.state().manage(std::make_unique<AppState>(1, default_settings()));
        run_app(builder, manifest::EmbeddedPageAssets{});
      },
      ::testing::ExitedWithCode(kFatalExitCode), "zefu_screenshot::AppState");
}

}  // namespace
}  // namespace zefu_screenshot
