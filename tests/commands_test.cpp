/*
 * Checks the helpers that platform commands share: reading one argument out of a request, wording
 * the errors a page gets back, and judging event names. The argument reader takes a whole request
 * because its errors name the command as well as the key. It returns either the JSON value found
 * or such an error text.
 */
#include "platform/commands.h"

#include <gtest/gtest.h>

namespace zefu_screenshot::platform {
namespace {

using nlohmann::json;

TEST(CommandsTest, ArgumentReaderFindsTheExactKeyOrNamesWhatIsMissing) {
  // Two keys that differ only in letter case hold different values, so a lookup that ignored case
  // would return the wrong one for at least one of them.
  CommandRequest request{.name = "register_hotkey",
                         .arguments = json{{"hotkey", "Alt+S"}, {"Hotkey", 5}}};
  EXPECT_EQ(command_argument(request, "hotkey"), json("Alt+S"));
  EXPECT_EQ(command_argument(request, "Hotkey"), json(5));

  // Arguments that are not an object at all get the same text as an object without the key.
  const std::pair<json, const char*> missing[] = {
      {json::object(), "no arguments"},
      {json{{"hotkey ", "Alt+S"}}, "key with a trailing space"},
      {json{{"HOTKEY", "Alt+S"}}, "key in another letter case"},
      {json::array({"Alt+S"}), "not an object"},
      {json(nullptr), "null"},
  };
  for (const auto& [arguments, what] : missing) {
    request.arguments = arguments;
    request.name = "register_hotkey";
    EXPECT_EQ(command_argument(request, "hotkey").error(),
              "invalid args `hotkey` for command `register_hotkey`: command register_hotkey "
              "missing required key hotkey")
        << what;
  }
}

TEST(CommandsTest, ArgumentReaderPassesAPresentNullOnToTheCaller) {
  CommandRequest request{.name = "save_settings", .arguments = json{{"settings", nullptr}}};
  // A null under the key counts as present, unlike a null in place of the whole arguments, which
  // is reported as a missing key.
  EXPECT_EQ(command_argument(request, "settings"), json(nullptr));
}

TEST(CommandsTest, ArgumentReaderRefusesARawBytesPayload) {
  // The two bytes would parse as an empty JSON object, so the "bytes payload" text proves that
  // they are not parsed.
  CommandRequest request{.name = "save_settings", .arguments = std::vector<std::uint8_t>{'{', '}'}};
  auto result = command_argument(request, "settings");
  ASSERT_FALSE(result.has_value());
  EXPECT_TRUE(result.error().starts_with("invalid args `settings` for command `save_settings`: "))
      << result.error();
  EXPECT_NE(result.error().find("command save_settings"), std::string::npos);
  EXPECT_NE(result.error().find("key settings"), std::string::npos);
  EXPECT_NE(result.error().find("bytes payload"), std::string::npos);
}

TEST(CommandsTest, ShellTexts) {
  EXPECT_EQ(
      invalid_args("hotkey", "register_hotkey", "invalid type: integer `5`, expected a string"),
      "invalid args `hotkey` for command `register_hotkey`: invalid type: integer `5`, "
      "expected a string");
  EXPECT_EQ(command_not_found("Load_settings"), "Command Load_settings not found");
  // An empty name is inserted as it is, which leaves two spaces in a row.
  EXPECT_EQ(command_not_found(""), "Command  not found");

  std::string missing = state_not_managed("zefu_screenshot::AppState", "take_screenshot");
  EXPECT_NE(missing.find("zefu_screenshot::AppState"), std::string::npos) << missing;
  EXPECT_NE(missing.find("`state`"), std::string::npos) << missing;
  EXPECT_NE(missing.find("`take_screenshot`"), std::string::npos) << missing;
  EXPECT_NE(missing.find("register"), std::string::npos) << missing;
}

TEST(CommandsTest, EventNameRule) {
  // The accepted rows cover ASCII letters, digits, '-', '/', ':' and '_'. The last row passes its
  // length, because a view built from the literal alone would end at the NUL and test just "a".
  const std::pair<std::string_view, bool> cases[] = {
      {"trigger-screenshot", true},
      {"a/b:c_d-E9", true},
      {"Z", true},
      {"", false},
      {"trigger screenshot", false},
      {"trigger.screenshot", false},
      {"trigger-screenshot\n", false},
      {"截图", false},
      {"a*", false},
      {std::string_view("a\0b", 3), false},
  };
  for (const auto& [name, valid] : cases) {
    EXPECT_EQ(is_valid_event_name(name), valid) << "'" << name << "'";
  }
}

}  // namespace
}  // namespace zefu_screenshot::platform
