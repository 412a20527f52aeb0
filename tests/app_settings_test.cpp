/*
 * Pins down how settings are written to JSON and read back. The writer is compared with exact
 * text. One reader takes raw text and is strict about syntax, repeated keys and what follows the
 * value; the other takes an already parsed value, and its failure texts are compared word for
 * word. Most checks run from tables of cases, whose name or dumped value is printed on failure,
 * and start from the default settings.
 */
#include "src/app_settings.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace zefu_screenshot {
namespace {

using nlohmann::json;

// The text is compared byte for byte, so the order of the keys and the absence of white space are
// part of the expected format.
const std::string kDefaultsJson =
    R"({"hotkey":"Alt+Shift+S","naming_mode":"number","prefix":"截图_","counter_reset":"session",)"
    R"("show_notification":true,"save_path":""})";

TEST(AppSettingsTest, DefaultsAndTheirExactJson) {
  AppSettings d = default_settings();
  EXPECT_EQ(d.hotkey, "Alt+Shift+S");
  EXPECT_EQ(d.naming_mode, "number");
  // The prefix is spelled as bytes here: two characters of three bytes each and an underscore, 7
  // bytes in all.
  EXPECT_EQ(d.prefix, "\xe6\x88\xaa\xe5\x9b\xbe\x5f");
  EXPECT_EQ(d.counter_reset, "session");
  EXPECT_TRUE(d.show_notification);
  EXPECT_EQ(d.save_path, "");
  auto text = settings_to_json(d);
  ASSERT_TRUE(text);
  EXPECT_EQ(*text, kDefaultsJson);
  // The size is in bytes: the text has 128 characters, and each of the two Chinese ones adds two
  // bytes more.
  EXPECT_EQ(text->size(), 132u);
  EXPECT_EQ(settings_from_json(*text), d);
}

TEST(AppSettingsTest, WriterEscapesOnlyWhatJsonRequires) {
  AppSettings s = default_settings();
  s.prefix = "a\"b\\c/d\b\t\n\f\r\x01\x1f截";
  s.save_path = "/home/用户/图片";
  s.show_notification = false;
  auto text = settings_to_json(s);
  ASSERT_TRUE(text);
  EXPECT_NE(text->find(R"("prefix":"a\"b\\c/d\b\t\n\f\r\u0001\u001f截")"), std::string::npos)
      << *text;
  EXPECT_NE(text->find(R"("show_notification":false,"save_path":"/home/用户/图片"})"),
            std::string::npos);
  // Reading the text back must undo every escape.
  EXPECT_EQ(settings_from_json(*text), s);
}

struct AcceptCase {
  const char* name;
  std::string text;
  AppSettings expected;
};

// Applies a change to a copy of the defaults, so that a case states only the fields in which it
// differs.
AppSettings with(auto change) {
  AppSettings s = default_settings();
  change(s);
  return s;
}

// Accepted input may have its keys in any order, carry unknown keys or be a plain array in field
// order. Keys match by exact case: "Hotkey" is an unknown key, so its number 5 is no type error,
// and the "hotkey" nested inside "theme" does not count as the setting. Mode texts are not checked
// against the known modes here, nor are strings trimmed.
TEST(AppSettingsTest, StrictReaderAccepts) {
  const AcceptCase cases[] = {
      {"reversed keys with white space and final line end",
       " {\n\t\"save_path\" : \"\" ,\r\n \"show_notification\":true, \"counter_reset\":\"session\","
       "\"prefix\":\"截图_\",\"naming_mode\":\"number\",\"hotkey\":\"Alt+Shift+S\"}\n",
       default_settings()},
      {"unknown keys of any shape, also repeated",
       R"({"theme":{"a":[1,{"hotkey":2}]},"hotkey":"X","theme":null,"naming_mode":"number",)"
       R"("prefix":"截图_","counter_reset":"session","show_notification":true,"save_path":"","Hotkey":5})",
       with([](AppSettings& s) { s.hotkey = "X"; })},
      {"empty strings everywhere",
       R"({"hotkey":"","naming_mode":"","prefix":"","counter_reset":"","show_notification":false,"save_path":""})",
       AppSettings{"", "", "", "", false, ""}},
      {"modes stored as written",
       R"({"hotkey":"a","naming_mode":"Prefix","prefix":" p","counter_reset":"SESSION","show_notification":true,"save_path":"  /x  "})",
       AppSettings{"a", "Prefix", " p", "SESSION", true, "  /x  "}},
      {"array form", R"(["Ctrl+1","prefix","p_","permanent",false,"/tmp"])",
       AppSettings{"Ctrl+1", "prefix", "p_", "permanent", false, "/tmp"}},
      {"escapes decoded",
       R"({"hotkey":"\u0041\n","naming_mode":"number","prefix":"\ud83d\ude00",)"
       R"("counter_reset":"session","show_notification":true,"save_path":"\/"})",
       with([](AppSettings& s) {
         s.hotkey = "A\n";
         s.prefix = "\xF0\x9F\x98\x80";
         s.save_path = "/";
       })},
  };
  for (const auto& c : cases) {
    auto result = settings_from_json(c.text);
    ASSERT_TRUE(result) << c.name << ": " << result.error();
    EXPECT_EQ(*result, c.expected) << c.name;
  }
}

TEST(AppSettingsTest, StrictReaderRejects) {
  // Five of the six fields, without show_notification. The cases below wrap it in braces and add a
  // missing, wrong or repeated member, so that one fault stands alone.
  const std::string five =
      R"("hotkey":"a","naming_mode":"b","prefix":"c","counter_reset":"d","save_path":"")";
  // White space is JSON's own here, so the no-break space C2 A0 after the value is refused
  // although Unicode counts it as white space. The last case appends its NUL through a
  // std::string, because a plain literal would end at the NUL when converted.
  const std::pair<const char*, std::string> cases[] = {
      {"five keys", "{" + five + "}"},
      {"hotkey twice, both valid", R"({"hotkey":"x",)" + five + ",\"show_notification\":true}"},
      {"repeated key fails before its bad value", R"({"hotkey":"x","hotkey":[})"},
      {"Hotkey for hotkey",
       R"({"Hotkey":"a","naming_mode":"b","prefix":"c","counter_reset":"d","show_notification":true,"save_path":""})"},
      {"boolean as string", "{" + five + R"(,"show_notification":"true"})"},
      {"boolean as number", "{" + five + ",\"show_notification\":1}"},
      {"text as number",
       R"({"hotkey":5,"naming_mode":"b","prefix":"c","counter_reset":"d","show_notification":true,"save_path":""})"},
      {"text as null",
       R"({"hotkey":null,"naming_mode":"b","prefix":"c","counter_reset":"d","show_notification":true,"save_path":""})"},
      {"text as object",
       R"({"hotkey":{},"naming_mode":"b","prefix":"c","counter_reset":"d","show_notification":true,"save_path":""})"},
      {"byte-order mark",
       "\xEF\xBB\xBF"
       R"(["a","b","c","d",true,"e"])"},
      {"second value", R"(["a","b","c","d",true,"e"] {})"},
      {"no-break space after", "[\"a\",\"b\",\"c\",\"d\",true,\"e\"]\xC2\xA0"},
      {"five elements", R"(["a","b","c","d",true])"},
      {"seven elements", R"(["a","b","c","d",true,"e","f"])"},
      {"string in the boolean place", R"(["a","b","c","d","e","f"])"},
      {"number", "5"},
      {"null", "null"},
      {"string", "\"x\""},
      {"empty", ""},
      {"only white space", " \n"},
      {"trailing comma", R"(["a","b","c","d",true,"e",])"},
      {"comment", R"(/*x*/["a","b","c","d",true,"e"])"},
      {"truncated", R"({"hotkey":"Alt+Shift+S","naming_mode":"num)"},
      {"invalid UTF-8 in string", "[\"\xff\",\"b\",\"c\",\"d\",true,\"e\"]"},
      {"NUL after value",
       std::string(R"(["a","b","c","d",true,"e"])") + std::string(1, '\0') + "{"},
  };
  for (const auto& [name, text] : cases) {
    auto result = settings_from_json(text);
    EXPECT_FALSE(result) << name;
    // Reading error() of a successful result is undefined, hence the guard after a check that does
    // not stop the test.
    if (!result) {
      EXPECT_FALSE(result.error().empty()) << name;
    }
  }
}

TEST(AppSettingsTest, StrictReaderNamesTheFault) {
  // The second "hotkey" is reported although five other fields are missing too, so a duplicate
  // wins over a missing field.
  EXPECT_EQ(settings_from_json(R"({"hotkey":"a","hotkey":"b"})").error(),
            "duplicate field `hotkey`");
  // With all fields absent, the first one in field order is named.
  EXPECT_EQ(settings_from_json("{}").error(), "missing field `hotkey`");
  EXPECT_EQ(settings_from_json("[]").error(),
            "invalid length 0, expected struct AppSettings with 6 elements");
  EXPECT_EQ(settings_from_json("null").error(), "invalid type: null, expected struct AppSettings");
}

TEST(AppSettingsTest, ValueReaderFailureTexts) {
  // The order of the checks shows in the texts. The second object lacks both hotkey and prefix,
  // and hotkey is named. The array ["a",2] is too short as well, but its wrong second element is
  // reported first. Five and seven elements get different wording.
  const std::pair<json, std::string> cases[] = {
      {json::parse(
           R"({"hotkey":"a","naming_mode":"b","prefix":"c","counter_reset":"d","show_notification":true})"),
       "missing field `save_path`"},
      {json::parse(
           R"({"naming_mode":"b","counter_reset":"d","show_notification":true,"save_path":""})"),
       "missing field `hotkey`"},
      {json::object(), "missing field `hotkey`"},
      {json::parse(R"(["a","b","c","d","e","f"])"),
       "invalid type: string \"e\", expected a boolean"},
      {json::array(), "invalid length 0, expected struct AppSettings with 6 elements"},
      {json::parse(R"(["a","b","c","d",true])"),
       "invalid length 5, expected struct AppSettings with 6 elements"},
      {json::parse(R"(["a","b","c","d",true,"e","f"])"),
       "invalid length 7, expected fewer elements in array"},
      {json::parse(R"(["a",2])"), "invalid type: integer `2`, expected a string"},
      {nullptr, "invalid type: null, expected struct AppSettings"},
      {json(5), "invalid type: integer `5`, expected struct AppSettings"},
      {json(-5), "invalid type: integer `-5`, expected struct AppSettings"},
      {json(1.5), "invalid type: floating point `1.5`, expected struct AppSettings"},
      {json(true), "invalid type: boolean `true`, expected struct AppSettings"},
      {json("true"), "invalid type: string \"true\", expected struct AppSettings"},
      // Wrong types are reported for the key that sorts first, not the first written.
      {json::parse(
           R"({"show_notification":"yes","hotkey":7,"naming_mode":"b","prefix":"c","counter_reset":[],"save_path":""})"),
       "invalid type: sequence, expected a string"},
      {json::parse(
           R"({"hotkey":"a","naming_mode":"b","prefix":"c","counter_reset":"d","show_notification":null,"save_path":{}})"),
       "invalid type: map, expected a string"},
      {json::parse(
           R"({"hotkey":"a","naming_mode":"b","prefix":"c","counter_reset":"d","show_notification":null,"save_path":""})"),
       "invalid type: null, expected a boolean"},
  };
  for (const auto& [value, text] : cases) {
    auto result = settings_from_value(value);
    // Stops at the first case that is accepted, since the next line needs an error to read.
    ASSERT_FALSE(result) << value.dump();
    EXPECT_EQ(result.error(), text) << value.dump();
  }
}

TEST(AppSettingsTest, ValueReaderAcceptsObjectWithExtraKeyAndArray) {
  auto object = json::parse(kDefaultsJson);
  object["theme"] = "dark";
  EXPECT_EQ(settings_from_value(object), default_settings());
  // The parentheses around the expected value keep the commas inside its braces from splitting the
  // macro's arguments.
  EXPECT_EQ(settings_from_value(json::parse(R"(["a","b","c","d",false,"e"])")),
            (AppSettings{"a", "b", "c", "d", false, "e"}));
}

}  // namespace
}  // namespace zefu_screenshot
