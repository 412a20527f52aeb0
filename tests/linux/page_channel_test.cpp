#include "platform/linux/page_channel.h"

#include <gtest/gtest.h>

#include <string>

namespace zefu_screenshot::platform::linux_x11 {
namespace {

// Messages as the engine builds them from the page's JSON; no display needed.
class PageChannelTest : public ::testing::Test {
 protected:
  static std::expected<CommandRequest, std::string> read(const char* json) {
    // One engine for the whole program: tearing one down runs the engine's own copies of inline
    // library code against ours, which the undefined-behaviour checker takes for a fault.
    static JSCContext* context = jsc_context_new();
    JSCValue* message = jsc_value_new_from_json(context, json);
    auto request = read_page_message(message);
    g_object_unref(message);
    return request;
  }
};

TEST_F(PageChannelTest, ANulInTheNameIsKeptSoTheNameMatchesNoCommand) {
  auto request = read(R"({"cmd":"save_settings\u0000x","args":{}})");
  ASSERT_TRUE(request.has_value());
  EXPECT_EQ(request->name, std::string("save_settings\0x", 15));
}

TEST_F(PageChannelTest, NameAndArgumentsArriveAsSent) {
  auto request = read(R"({"cmd":"save_settings","args":{"settings":["a",true,"截图_"]}})");
  ASSERT_TRUE(request.has_value());
  EXPECT_EQ(request->name, "save_settings");
  EXPECT_EQ(std::get<nlohmann::json>(request->arguments),
            nlohmann::json::parse(R"({"settings":["a",true,"截图_"]})"));
  auto without = read(R"({"cmd":"load_settings"})");
  ASSERT_TRUE(without.has_value());
  EXPECT_EQ(std::get<nlohmann::json>(without->arguments), nlohmann::json::object());
}

TEST_F(PageChannelTest, AMessageWithoutACommandNameIsRefused) {
  for (const char* json : {R"({"cmd":5})", R"(["save_settings"])", R"("save_settings")", "{}"}) {
    EXPECT_FALSE(read(json).has_value()) << json;
  }
}

}  // namespace
}  // namespace zefu_screenshot::platform::linux_x11
