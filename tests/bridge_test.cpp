/*
 * Drives the bridge between page scripts and the application with a fake application, a recording
 * access check and a recording command handler. A request goes in through the fixture's call,
 * which demands exactly one answer, and the tests then look at the answer and at what was recorded
 * on the way. Events take the other direction: listeners are registered by request, and emit
 * returns the scripts to run in each listening web view. The remaining tests cover event names,
 * argument errors and the dialog commands.
 */
#include "platform/bridge.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/testing/fake_app.h"

namespace zefu_screenshot::platform {
namespace {

using testing::FakeApp;

// A bridge over the fake application whose access check and command handler record their
// calls.
struct BridgeFixture {
  // Both callbacks capture this and the bridge is given the fixture's own application, so a
  // fixture has to stay where it was built and must not be copied or moved.
  explicit BridgeFixture(bool dialogs = true)
      : bridge(
            app,
            [this](const CommandRequest& request) -> std::expected<void, std::string> {
              // Recorded before the refusal is looked at, so a refused request still counts as
              // checked.
              checked.push_back(request);
              if (refusal)
                return std::unexpected(*refusal);
              return {};
            },
            [this](App&, const CommandRequest& request,
                   const std::function<void(CommandReply)>& reply) {
              // Recorded before the name is compared, so handled tells that the handler was asked,
              // not that it knew the command. For an unknown name it returns false without
              // replying, which leaves the answer to the bridge.
              handled.push_back(request.name);
              if (request.name != "load_settings")
                return false;
              reply(nlohmann::json{{"from", "handler"}});
              return true;
            },
            dialogs) {
    app.add_window("main");
  }

  // Sends one request and returns its single answer; fails the test on none or several.
  CommandReply call(const CommandRequest& request) {
    // The callback refers to this local vector, so the answer has to arrive before handle returns.
    // Collecting all answers lets a double reply show up as a count of 2.
    std::vector<CommandReply> replies;
    bridge.handle(request, [&](CommandReply reply) { replies.push_back(std::move(reply)); });
    EXPECT_EQ(replies.size(), 1u) << request.name;
    return replies.empty() ? CommandReply(std::unexpected("no reply")) : replies.front();
  }

  // Shorthand for a request from the window and web view "main", with the content left at its
  // default.
  CommandReply call(std::string name, nlohmann::json args = nlohmann::json::object()) {
    return call(CommandRequest{.name = std::move(name),
                               .arguments = std::move(args),
                               .window_label = "main",
                               .webview_label = "main"});
  }

  FakeApp app;
  std::vector<CommandRequest> checked;
  std::vector<std::string> handled;
  // When set, the access check refuses with this text; when empty, it lets everything through.
  std::optional<std::string> refusal;
  // Declared last, so that the application and the records its callbacks write to are built before
  // it and destroyed after it.
  Bridge bridge;
};

// Gives a fixed text for a success, so that an unexpected success fails the comparison instead of
// reading an error that is not there.
std::string error_of(const CommandReply& reply) {
  return reply ? "(success)" : reply.error();
}

TEST(BridgeTest, RoutesEachKindOfRequest) {
  // The last two flags say who was consulted. A name that starts with "plugin:" goes to the access
  // check and not to the handler; other names skip the check and reach the handler only from local
  // content.
  struct Case {
    std::string name;
    Content content;
    std::optional<std::string> refusal;
    CommandReply expected;
    bool reaches_handler;
    bool checked;
  };
  const RemoteContent remote{"https://example.com/"};
  // For example, "take_save" is passed to the handler, which declines it, and the bridge answers
  // "not found". "Load_settings" ends the same way because names match by exact case. The refusals
  // of the program's own commands from remote content come from the bridge itself, with neither
  // callback asked.
  const std::vector<Case> cases = {
      {"load_settings", LocalContent{}, {}, nlohmann::json{{"from", "handler"}}, true, false},
      // The program's own commands are not under the tables, but only local content sends them.
      {"load_settings",
       remote,
       {},
       std::unexpected("Command load_settings not allowed by ACL"),
       false,
       false},
      {"quit_app",
       remote,
       {},
       std::unexpected("Command quit_app not allowed by ACL"),
       false,
       false},
      {"take_save",
       LocalContent{},
       {},
       std::unexpected("Command take_save not found"),
       true,
       false},
      {"Load_settings",
       LocalContent{},
       {},
       std::unexpected("Command Load_settings not found"),
       true,
       false},
      // Granted, but not one the shell implements.
      {"plugin:shell|open",
       LocalContent{},
       {},
       std::unexpected("Command plugin:shell|open not found"),
       false,
       true},
      {"plugin:window|set_title", LocalContent{},
       "Command plugin:window|set_title not allowed by ACL",
       std::unexpected("Command plugin:window|set_title not allowed by ACL"), false, true},
      {"plugin:dialog|open", remote, "Command plugin:dialog|open not allowed by ACL",
       std::unexpected("Command plugin:dialog|open not allowed by ACL"), false, true},
  };
  for (const Case& c : cases) {
    // A new fixture for each case keeps the records of one request from being counted for the
    // next.
    BridgeFixture fixture;
    fixture.refusal = c.refusal;
    CommandReply reply = fixture.call(CommandRequest{.name = c.name,
                                                     .arguments = nlohmann::json::object(),
                                                     .window_label = "main",
                                                     .webview_label = "main",
                                                     .content = c.content});
    EXPECT_EQ(reply, c.expected) << c.name;
    EXPECT_EQ(!fixture.handled.empty(), c.reaches_handler) << c.name;
    EXPECT_EQ(!fixture.checked.empty(), c.checked) << c.name;
    // No case may open a folder picker, not even the one that names the dialog command, since it
    // is refused first.
    EXPECT_TRUE(fixture.app.dialogs().folder_requests.empty()) << c.name;
  }
}

TEST(BridgeTest, AccessCheckSeesTheCaller) {
  // The window and the web view get different labels, so a mix-up of the two would be noticed.
  BridgeFixture fixture;
  fixture.app.add_window("other");
  fixture.call(CommandRequest{.name = "plugin:event|listen",
                              .arguments = nlohmann::json{{"event", "a"}, {"handler", 1}},
                              .window_label = "other",
                              .webview_label = "other-view",
                              .content = RemoteContent{"http://x/"}});
  ASSERT_EQ(fixture.checked.size(), 1u);
  EXPECT_EQ(fixture.checked[0].name, "plugin:event|listen");
  EXPECT_EQ(fixture.checked[0].window_label, "other");
  EXPECT_EQ(fixture.checked[0].webview_label, "other-view");
  // Has to hold before the next line, where std::get would throw for any other kind of content.
  ASSERT_TRUE(std::holds_alternative<RemoteContent>(fixture.checked[0].content));
  EXPECT_EQ(std::get<RemoteContent>(fixture.checked[0].content).url, "http://x/");
}

TEST(BridgeTest, EventsReachTheWebViewsThatListen) {
  BridgeFixture fixture;
  // The answer to a listen request is the handler's own id, here 7. The same number returns as the
  // id in the dispatched event and is what unlisten expects as eventId.
  EXPECT_EQ(fixture.call("plugin:event|listen", {{"event", "trigger-screenshot"}, {"handler", 7}}),
            nlohmann::json(7));
  // Same window but another web view and another event, which shows that a listener belongs to its
  // web view rather than to the window.
  fixture.call(CommandRequest{.name = "plugin:event|listen",
                              .arguments = nlohmann::json{{"event", "other"}, {"handler", 8}},
                              .window_label = "main",
                              .webview_label = "second"});

  // Emitting runs nothing here: it returns one call for each listener, with the target web view
  // and the script text. Only the listener of this event is included.
  auto calls = fixture.bridge.emit("trigger-screenshot", nullptr);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].webview_label, "main");
  EXPECT_EQ(
      calls[0].script,
      R"(window.__ZEFU_IPC__.dispatch(7, {"event":"trigger-screenshot","id":7,"payload":null});)");

  // The payload is written into the script as JSON, with the Chinese characters unescaped.
  auto with_payload = fixture.bridge.emit("other", {{"path", "截图_1.png"}});
  ASSERT_EQ(with_payload.size(), 1u);
  EXPECT_EQ(with_payload[0].webview_label, "second");
  EXPECT_EQ(
      with_payload[0].script,
      R"(window.__ZEFU_IPC__.dispatch(8, {"event":"other","id":8,"payload":{"path":"截图_1.png"}});)");

  EXPECT_EQ(
      fixture.call("plugin:event|unlisten", {{"event", "trigger-screenshot"}, {"eventId", 7}}),
      nlohmann::json(nullptr));
  // After unlisten, the event has no listener left and yields no script at all.
  EXPECT_TRUE(fixture.bridge.emit("trigger-screenshot", nullptr).empty());

  // A new page in a web view drops the old page's callbacks.
  fixture.bridge.forget_webview("second");
  EXPECT_TRUE(fixture.bridge.emit("other", nullptr).empty());
}

// The emitting side of the rule is the App's (tests/contract).
TEST(BridgeTest, ListenedEventNamesFollowTheRule) {
  BridgeFixture fixture;
  // The first name uses each permitted kind of character: small and capital letters, a digit and
  // the four signs -, /, : and _.
  for (std::string name : {"a-b/c:d_E9", "trigger-screenshot"}) {
    EXPECT_TRUE(fixture.call("plugin:event|listen", {{"event", name}, {"handler", 1}}).has_value())
        << name;
  }
  // An empty name is refused as well, and 截图 shows that "letters" does not include Chinese
  // characters.
  for (std::string name : {"", "with space", "dot.name", "截图", "a;b"}) {
    EXPECT_EQ(error_of(fixture.call("plugin:event|listen", {{"event", name}, {"handler", 1}})),
              "invalid args `event` for command `plugin:event|listen`: event names may hold only "
              "letters, digits and the characters -, /, : and _")
        << name;
  }
}

TEST(BridgeTest, ArgumentErrorsOfThePlatformCommands) {
  struct Case {
    std::string command;
    nlohmann::json args;
    std::string error;
  };
  // An absent key and a key of the wrong type have different texts, and both name the key at
  // fault. Callback ids must be numbers that are not negative: -1 is refused, and so is the string
  // "7".
  const std::vector<Case> cases = {
      {"plugin:dialog|message", nlohmann::json::object(),
       "invalid args `message` for command `plugin:dialog|message`: command "
       "plugin:dialog|message missing required key message"},
      {"plugin:dialog|message",
       {{"message", 5}},
       "invalid args `message` for command `plugin:dialog|message`: expected a string"},
      {"plugin:event|listen",
       {{"event", "x"}},
       "invalid args `handler` for command `plugin:event|listen`: command plugin:event|listen "
       "missing required key handler"},
      {"plugin:event|listen",
       {{"event", "x"}, {"handler", -1}},
       "invalid args `handler` for command `plugin:event|listen`: expected a callback id"},
      {"plugin:event|unlisten",
       {{"event", "x"}, {"eventId", "7"}},
       "invalid args `eventId` for command `plugin:event|unlisten`: expected a callback id"},
      {"plugin:dialog|open",
       {{"options", {{"directory", false}}}},
       "invalid args `options` for command `plugin:dialog|open`: only {directory: true, "
       "multiple: false} is supported"},
      {"plugin:dialog|open",
       {{"options", {{"directory", true}, {"multiple", true}}}},
       "invalid args `options` for command `plugin:dialog|open`: only {directory: true, "
       "multiple: false} is supported"},
      // Flags that are not booleans are refused, not thrown at the caller.
      {"plugin:dialog|open",
       {{"options", {{"directory", "yes"}}}},
       "invalid args `options` for command `plugin:dialog|open`: only {directory: true, "
       "multiple: false} is supported"},
      {"plugin:dialog|open",
       {{"options", {{"directory", true}, {"multiple", nullptr}}}},
       "invalid args `options` for command `plugin:dialog|open`: only {directory: true, "
       "multiple: false} is supported"},
      {"plugin:dialog|open",
       {{"options", {{"directory", 1}, {"multiple", 0}}}},
       "invalid args `options` for command `plugin:dialog|open`: only {directory: true, "
       "multiple: false} is supported"},
  };
  for (const Case& c : cases) {
    // Starts without listeners or dialogs, so whatever the checks below find would come from this
    // one bad request.
    BridgeFixture fixture;
    EXPECT_EQ(error_of(fixture.call(c.command, c.args)), c.error) << c.command << " " << c.args;
    EXPECT_TRUE(fixture.app.dialogs().messages.empty());
    EXPECT_TRUE(fixture.app.dialogs().folder_requests.empty());
    // The refused listen requests used the event "x", so an empty result proves that they
    // registered no listener.
    EXPECT_TRUE(fixture.bridge.emit("x", nullptr).empty());
  }
}

TEST(BridgeTest, RawBytesAreRefusedByTheArgumentReader) {
  BridgeFixture fixture;
  // The arguments are raw bytes instead of a JSON object, so there is no key "message" to look up.
  CommandRequest request{.name = "plugin:dialog|message",
                         .arguments = std::vector<std::uint8_t>{1, 2, 3},
                         .window_label = "main",
                         .webview_label = "main"};
  // The expected text is taken from the argument reader itself: the bridge must pass its error on
  // unchanged. The next check then fixes how that text begins.
  EXPECT_EQ(error_of(fixture.call(request)), command_argument(request, "message").error());
  EXPECT_TRUE(error_of(fixture.call(request))
                  .starts_with("invalid args `message` for command `plugin:dialog|message`: "));
  EXPECT_TRUE(fixture.app.dialogs().messages.empty());
}

TEST(BridgeTest, FolderPickerAnswersWithThePathOrNull) {
  struct Case {
    Dialogs::FolderResult answer;
    CommandReply expected;
  };
  // The three outcomes stay apart: a path is answered as a string, an empty optional as a
  // successful null, and a failure as an error with its own text.
  const std::vector<Case> cases = {
      {std::optional<std::string>("/home/u/图片"), nlohmann::json("/home/u/图片")},
      {std::optional<std::string>(), nlohmann::json(nullptr)},
      {std::unexpected("no display"), std::unexpected("no display")},
  };
  for (const Case& c : cases) {
    BridgeFixture fixture;
    fixture.app.dialogs().folder_answer = c.answer;
    EXPECT_EQ(fixture.call("plugin:dialog|open",
                           {{"options", {{"directory", true}, {"multiple", false}}}}),
              c.expected);
    // Comparing the whole list checks two things, that the picker was opened once and that it was
    // given the calling window's label.
    EXPECT_EQ(fixture.app.dialogs().folder_requests, std::vector<std::string>{"main"});
  }
}

TEST(BridgeTest, MessageDialogShowsTheTextInTheCallingWindow) {
  BridgeFixture fixture;
  EXPECT_EQ(fixture.call("plugin:dialog|message", {{"message", "请先设置保存目录"}}),
            nlohmann::json(nullptr));
  ASSERT_EQ(fixture.app.dialogs().messages.size(), 1u);
  EXPECT_EQ(fixture.app.dialogs().messages[0].window, "main");
  EXPECT_EQ(fixture.app.dialogs().messages[0].text, "请先设置保存目录");

  // A window that is gone cannot own a dialog.
  auto reply = fixture.call(CommandRequest{.name = "plugin:dialog|message",
                                           .arguments = nlohmann::json{{"message", "x"}},
                                           .window_label = "gone",
                                           .webview_label = "gone"});
  // Only the failure is checked here, not its text; the count of messages staying at 1 shows that
  // nothing was displayed.
  EXPECT_FALSE(reply.has_value());
  EXPECT_EQ(fixture.app.dialogs().messages.size(), 1u);
}

TEST(BridgeTest, DialogCommandsNeedTheDialogPlugin) {
  // The arguments below are valid, so the missing dialog support is the only reason for a failure.
  // The commands are then answered like unknown ones.
  BridgeFixture fixture(/*dialogs=*/false);
  EXPECT_EQ(error_of(fixture.call("plugin:dialog|open", {{"options", {{"directory", true}}}})),
            "Command plugin:dialog|open not found");
  EXPECT_EQ(error_of(fixture.call("plugin:dialog|message", {{"message", "x"}})),
            "Command plugin:dialog|message not found");
  // Neither command may reach the application's dialogs, whatever the answer says.
  EXPECT_TRUE(fixture.app.dialogs().folder_requests.empty());
  EXPECT_TRUE(fixture.app.dialogs().messages.empty());
}

}  // namespace
}  // namespace zefu_screenshot::platform
