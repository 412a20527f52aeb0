/*
 * Sends command requests to handle_invoke as a page would and checks the reply together with what
 * the command leaves behind. The counter and the settings live in the AppState that the app
 * manages, while counter.txt and settings.json sit in a temporary data folder, so a test can
 * compare memory and disk after a call. The fixture starts with the number 37 in both places and
 * no settings file. Hot keys, windows, screen capture and exit requests go to a fake app that
 * records them or is told to fail.
 */
#include "src/page_commands.h"

#include <chrono>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/testing/fake_builder.h"
#include "src/app_state.h"
#include "src/settings_file.h"
#include "test_support.h"

namespace zefu_screenshot {
namespace {

using nlohmann::json;
using platform::CommandReply;
using platform::CommandRequest;
using platform::testing::FakeApp;
using testing::read_file;
using testing::ScopedEnv;
using testing::TempAppData;
using testing::TempFolder;
using testing::write_file;

// Ordered, so a comparison also checks that the answer keeps the fields' order.
nlohmann::ordered_json settings_json(const AppSettings& settings) {
  return nlohmann::ordered_json::parse(*settings_to_json(settings));
}

// Members are destroyed in reverse order, so the app goes away before the folders that its
// commands write to.
class PageCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    in_force_ = default_settings();
    in_force_.save_path = saves_.path().string();
    in_force_.counter_reset = "permanent";
    ASSERT_TRUE(app_.state().manage(std::make_unique<AppState>(37, in_force_)));
    write_file(counter_file(), "37");
  }
  AppState& state() { return *app_.state().find<AppState>(); }
  std::filesystem::path counter_file() const { return appdata_.folder() / "counter.txt"; }
  std::filesystem::path settings_file() const { return appdata_.folder() / "settings.json"; }

  // The one answer of a command that handle_invoke must know.
  static CommandReply call(platform::App& app, const std::string& name,
                           json arguments = json::object(), std::string window = "main") {
    CommandRequest request{
        .name = name, .arguments = std::move(arguments), .window_label = std::move(window)};
    return call(app, request);
  }
  // Takes a ready request, which lets a test send a body that is not JSON. The replies are
  // gathered in a local vector, so the answer must come before handle_invoke returns, and a second
  // one would show in the count.
  static CommandReply call(platform::App& app, const CommandRequest& request) {
    std::vector<CommandReply> replies;
    bool handled = handle_invoke(app, request, [&](CommandReply r) { replies.push_back(r); });
    EXPECT_TRUE(handled) << request.name;
    EXPECT_EQ(replies.size(), 1u) << request.name;
    return replies.empty() ? CommandReply(std::unexpected("no answer")) : replies.front();
  }
  CommandReply call(const std::string& name, json arguments = json::object()) {
    return call(app_, name, std::move(arguments));
  }

  // Nothing that a refused save_settings may touch has changed.
  void expect_untouched() {
    EXPECT_EQ(*state().counter.lock(), 37u);
    EXPECT_EQ(*state().settings.lock(), in_force_);
    EXPECT_EQ(read_file(counter_file()), "37");
    EXPECT_FALSE(std::filesystem::exists(settings_file()));
  }

  TempAppData appdata_;
  TempFolder saves_;
  FakeApp app_;
  AppSettings in_force_;
};

TEST_F(PageCommandsTest, OtherNamesAreLeftToTheShell) {
  platform::testing::FakeBuilder shell;
  shell.command_handler = handle_invoke;
  for (const char* name :
       {"take_save", "Load_settings", "load_settings ", "", "plugin:event|listen"}) {
    // Returning false must go with silence: the shell then gives its own "not found" answer, and a
    // reply from here would be a second one.
    bool answered = false;
    EXPECT_FALSE(handle_invoke(app_, CommandRequest{.name = name}, [&](CommandReply) {
      answered = true;
    })) << name;
    EXPECT_FALSE(answered) << name;
    EXPECT_EQ(shell.invoke(CommandRequest{.name = name}).error(),
              std::string("Command ") + name + " not found");
  }
}

TEST_F(PageCommandsTest, LoadSettingsAnswersTheFileNotTheSettingsInForce) {
  EXPECT_EQ(call("load_settings"), settings_json(default_settings())) << "no file";
  AppSettings saved = default_settings();
  saved.prefix = "图\"_";
  saved.show_notification = false;
  write_file(settings_file(), *settings_to_json(saved));
  EXPECT_EQ(call("load_settings"), settings_json(saved));
  // A file that cannot be parsed is answered with the defaults, not with an error.
  write_file(settings_file(), "{broken");
  EXPECT_EQ(call("load_settings"), settings_json(default_settings()));
}

TEST_F(PageCommandsTest, SaveSettingsInTheSessionModeRestartsTheCounter) {
  AppSettings next = in_force_;
  next.counter_reset = "session";
  next.naming_mode = "prefix";
  EXPECT_EQ(call("save_settings", {{"settings", settings_json(next)}}), json(nullptr));
  EXPECT_EQ(*state().settings.lock(), next);
  EXPECT_EQ(*state().counter.lock(), 1u);
  EXPECT_FALSE(std::filesystem::exists(counter_file()));
  EXPECT_EQ(read_file(settings_file()), *settings_to_json(next));

  // Also when the mode was "session" already.
  *state().counter.lock() = 5;
  // The 5 makes the second restart visible; a counter still at 1 would pass without one.
  EXPECT_EQ(call("save_settings", {{"settings", settings_json(next)}}), json(nullptr));
  EXPECT_EQ(*state().counter.lock(), 1u);
}

TEST_F(PageCommandsTest, SaveSettingsInOtherModesLeavesTheCounterAlone) {
  // Just the exact text "session" restarts the counter. The other spellings are accepted and
  // stored as they came, without an error.
  for (const char* mode : {"permanent", "Session", "session ", ""}) {
    SCOPED_TRACE(mode);
    AppSettings next = in_force_;
    next.counter_reset = mode;
    // Under "permanent" the settings would otherwise equal those in force, and the comparison in
    // memory could not tell a save from no save.
    next.hotkey = "Ctrl+F1";
    EXPECT_EQ(call("save_settings", {{"settings", settings_json(next)}}), json(nullptr));
    EXPECT_EQ(*state().settings.lock(), next);
    EXPECT_EQ(*state().counter.lock(), 37u);
    EXPECT_EQ(read_file(counter_file()), "37");
    EXPECT_EQ(read_file(settings_file()), *settings_to_json(next));
  }
  EXPECT_TRUE(app_.hotkeys().calls.empty()) << "saving does not touch the hot key";
}

TEST_F(PageCommandsTest, SaveSettingsAcceptsTheArrayForm) {
  // Values go by position: "p_" is the third and becomes the prefix, "session" is the fourth and
  // takes the counter from 37 to 1.
  json array = {"Alt+A", "prefix", "p_", "session", false, "/tmp/x"};
  EXPECT_EQ(call("save_settings", {{"settings", array}}), json(nullptr));
  EXPECT_EQ(state().settings.lock()->prefix, "p_");
  EXPECT_EQ(*state().counter.lock(), 1u);
}

TEST_F(PageCommandsTest, SaveSettingsTakesTheSettingsLockBeforeTheCounterLock) {
  AppSettings next = in_force_;
  next.counter_reset = "session";
  std::optional<CommandReply> reply;
  // Declared outside the block so that it can be joined after the counter lock is released;
  // joining while holding it would deadlock, as the save waits for that lock.
  std::thread saver;
  {
    auto counter = state().counter.lock();
    saver = std::thread([&] {
      reply = call("save_settings", {{"settings", settings_json(next)}});
    });
    // The save must come to hold the settings lock while it waits for the counter.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The deadline keeps a wrong lock order from hanging the test. A save that took the counter
    // first would block there with the settings free, so the loop would run out after 20 seconds
    // and the next check would fail.
    while (!state().settings.held_by_another_thread() &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Not an assertion: returning here would destroy a thread that has not been joined, which ends
    // the program.
    EXPECT_TRUE(state().settings.held_by_another_thread());
    EXPECT_EQ(*counter, 37u);
    EXPECT_EQ(read_file(counter_file()), "37");
  }
  saver.join();
  // The join orders the saver's write to reply before this read, so reply needs no lock.
  EXPECT_EQ(reply, CommandReply(json(nullptr)));
  EXPECT_EQ(*state().counter.lock(), 1u);
  EXPECT_FALSE(std::filesystem::exists(counter_file()));
}

TEST_F(PageCommandsTest, SaveSettingsRefusesBadArgumentsAndChangesNothing) {
  json without_save_path = settings_json(in_force_);
  without_save_path.erase("save_path");
  const std::string start = "invalid args `settings` for command `save_settings`: ";
  // json{{key, value}} becomes an object, because its one element is a pair that starts with a
  // string, while {"a", "b"} becomes an array of two strings. That array is taken as the
  // positional form and fails on its length, 2 instead of 6.
  const std::pair<json, std::string> cases[] = {
      {json::object(), start + "command save_settings missing required key settings"},
      {json{{"Settings", settings_json(in_force_)}},
       start + "command save_settings missing required key settings"},
      {json{{"settings", without_save_path}}, start + "missing field `save_path`"},
      {json{{"settings", {"a", "b"}}},
       start + "invalid length 2, expected struct AppSettings with 6 elements"},
      {json{{"settings", 5}}, start + "invalid type: integer `5`, expected struct AppSettings"},
      {json{{"settings", nullptr}}, start + "invalid type: null, expected struct AppSettings"},
  };
  for (const auto& [arguments, error] : cases) {
    EXPECT_EQ(call("save_settings", arguments).error(), error) << arguments.dump();
    expect_untouched();
  }

  // The bytes spell an empty JSON object, yet the error must speak of the bytes payload and not
  // just of a missing key.
  CommandRequest raw{.name = "save_settings", .arguments = std::vector<std::uint8_t>{'{', '}'}};
  auto refused = call(app_, raw);
  ASSERT_FALSE(refused.has_value());
  EXPECT_TRUE(refused.error().starts_with(start)) << refused.error();
  EXPECT_NE(refused.error().find("bytes payload"), std::string::npos) << refused.error();
  expect_untouched();
}

TEST_F(PageCommandsTest, CommandsThatNeedTheStateSayWhenItIsMissing) {
  FakeApp bare;
  AppSettings next = default_settings();
  EXPECT_EQ(call(bare, "save_settings", {{"settings", settings_json(next)}}).error(),
            platform::state_not_managed("zefu_screenshot::AppState", "save_settings"));
  EXPECT_EQ(call(bare, "take_screenshot").error(),
            platform::state_not_managed("zefu_screenshot::AppState", "take_screenshot"));
  EXPECT_TRUE(bare.screen_capture().captured.empty());
  EXPECT_FALSE(std::filesystem::exists(settings_file()));
  // The argument is taken before the state, so its error comes first.
  EXPECT_EQ(call(bare, "save_settings").error(),
            "invalid args `settings` for command `save_settings`: command save_settings missing "
            "required key settings");
}

TEST_F(PageCommandsTest, WithoutADataFolderSavedSettingsStillTakeEffect) {
  ScopedEnv a("APPDATA", std::nullopt), x("XDG_CONFIG_HOME", std::nullopt), h("HOME", std::nullopt);
  AppSettings next = in_force_;
  next.counter_reset = "session";
  next.prefix = "new_";
  // The save answers null although nothing can be written: the new settings and the restarted
  // counter hold in memory, while load_settings, which goes by the file, answers the defaults.
  EXPECT_EQ(call("save_settings", {{"settings", settings_json(next)}}), json(nullptr));
  EXPECT_EQ(*state().settings.lock(), next);
  EXPECT_EQ(*state().counter.lock(), 1u);
  EXPECT_EQ(call("load_settings"), settings_json(default_settings()));
}

TEST_F(PageCommandsTest, TakeScreenshotAnswersThePathOrTheCaptureError) {
  EXPECT_EQ(call("take_screenshot"), json((saves_.path() / "37.png").string()));
  EXPECT_EQ(read_file(counter_file()), "38");
  state().settings.lock()->save_path.clear();
  EXPECT_EQ(call("take_screenshot").error(), "请先设置保存目录");
  // The save path is still empty here, yet the capture error is the one reported, so listing the
  // screens comes before the look at the folder.
  app_.screen_capture().screens_failure = "cannot list monitors";
  EXPECT_EQ(call("take_screenshot").error(), "cannot list monitors");
  EXPECT_EQ(*state().counter.lock(), 38u);
}

TEST_F(PageCommandsTest, RegisterHotkeyUnregistersFirstAndKeepsNothingOnFailure) {
  const HotkeyCombo alt_shift_s{{Modifier::kAlt, Modifier::kShift}, Key::kKeyS};
  auto& hotkeys = app_.hotkeys();

  EXPECT_EQ(call("register_hotkey", {{"hotkey", "Alt+Shift+S"}}), json(nullptr));
  // Blanks and letter case do not matter, so both texts give the same combination, and
  // unregistering first keeps it from being registered twice.
  EXPECT_EQ(call("register_hotkey", {{"hotkey", " alt + shift + s "}}), json(nullptr));
  EXPECT_EQ(hotkeys.registered(), std::vector<HotkeyCombo>{alt_shift_s});
  EXPECT_EQ(hotkeys.calls, (std::vector<std::string>{"unregister_all", "register Alt+Shift+KeyS",
                                                     "unregister_all", "register Alt+Shift+KeyS"}));

  hotkeys.calls.clear();
  // Modifiers without a key are refused, but after the unregistering, so the earlier hot key is
  // lost as well.
  EXPECT_EQ(call("register_hotkey", {{"hotkey", "Ctrl+Alt"}}).error(), "快捷键格式无效");
  EXPECT_TRUE(hotkeys.registered().empty());
  EXPECT_EQ(hotkeys.calls, std::vector<std::string>{"unregister_all"});

  // Registered again so that the refusal below has something to lose; the old hot key is not put
  // back.
  ASSERT_TRUE(call("register_hotkey", {{"hotkey", "Alt+Shift+S"}}).has_value());
  hotkeys.refusal = "Control+KeyP is held by another program";
  EXPECT_EQ(call("register_hotkey", {{"hotkey", "Ctrl+P"}}).error(),
            "Control+KeyP is held by another program");
  EXPECT_TRUE(hotkeys.registered().empty());

  hotkeys.refusal.reset();
  hotkeys.unregister_failure = "not connected";
  EXPECT_EQ(call("register_hotkey", {{"hotkey", "F5"}}), json(nullptr)) << "result ignored";
  EXPECT_EQ(state().settings.lock()->hotkey, in_force_.hotkey) << "the text is not stored";
}

TEST_F(PageCommandsTest, RegisterHotkeyRefusesBadArgumentsBeforeUnregistering) {
  const std::string start = "invalid args `hotkey` for command `register_hotkey`: ";
  const std::pair<json, std::string> cases[] = {
      {json{{"hotkey", 5}}, start + "invalid type: integer `5`, expected a string"},
      {json{{"hotkey", nullptr}}, start + "invalid type: null, expected a string"},
      {json{{"hotkey", {"Alt", "S"}}}, start + "invalid type: sequence, expected a string"},
      {json::object(), start + "command register_hotkey missing required key hotkey"},
  };
  // One hot key is in place first, so its survival shows that an argument of the wrong type is
  // refused earlier than a badly written text, which costs the registration.
  ASSERT_TRUE(call("register_hotkey", {{"hotkey", "Alt+Shift+S"}}).has_value());
  app_.hotkeys().calls.clear();
  for (const auto& [arguments, error] : cases) {
    EXPECT_EQ(call("register_hotkey", arguments).error(), error) << arguments.dump();
  }
  EXPECT_TRUE(app_.hotkeys().calls.empty());
  EXPECT_EQ(app_.hotkeys().registered().size(), 1u);
}

TEST_F(PageCommandsTest, HideWindowHidesTheCallingWindowAndAlwaysAnswersNull) {
  auto& main = app_.add_window("main");
  auto& other = app_.add_window("other");
  EXPECT_EQ(call(app_, "hide_window", json::object(), "main"), json(nullptr));
  EXPECT_FALSE(main.visible);
  EXPECT_TRUE(other.visible);
  // Neither a window that fails to hide nor a label without a window turns into an error for the
  // page.
  main.failing.insert("hide");
  EXPECT_EQ(call(app_, "hide_window", json::object(), "main"), json(nullptr));
  EXPECT_EQ(call(app_, "hide_window", json::object(), "gone"), json(nullptr));
}

TEST_F(PageCommandsTest, QuitAppRequestsExitCodeZero) {
  EXPECT_EQ(call("quit_app"), json(nullptr));
  EXPECT_EQ(app_.exit_requests, std::vector<int>{0});
}

}  // namespace
}  // namespace zefu_screenshot
