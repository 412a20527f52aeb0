/*
 * Checks how a number is kept as text in counter.txt in the program's data folder. Parsing is
 * strict and reports failure as no value, while reading the file turns every failure tried here
 * into 1. Writing and deleting report nothing, so the tests look at the folder afterwards.
 */
#include "src/counter_file.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace zefu_screenshot {
namespace {

using testing::read_file;
using testing::ScopedEnv;
using testing::TempAppData;
using testing::write_file;

TEST(CounterFileTest, ParsesTheAcceptedForms) {
  // White space around the number, including Unicode white space, and one plus sign are accepted;
  // a minus sign is refused even for zero. The limit is that of 32 bits: 4294967295 fits and
  // 4294967296 does not. Some literals are split because a hex escape takes in every hex digit
  // after it, so "\x80" directly followed by 5 would be read as one escape.
  const std::pair<std::string, std::optional<std::uint32_t>> cases[] = {
      {"0", 0},
      {" 42\r\n", 42},
      {"+42", 42},
      {"+0", 0},
      {"007", 7},
      {"4294967295", 4294967295u},
      {"\xE3\x80\x80"
       "5\xC2\x85\xE2\x80\xA8",
       5},  // ideographic space, NEL, line separator
      {"\t\v\f9 ", 9},
      {"4294967296", std::nullopt},
      {"99999999999999999999999", std::nullopt},
      {"-0", std::nullopt},
      {"--1", std::nullopt},
      {"++1", std::nullopt},
      {"+", std::nullopt},
      {"-", std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"1e3", std::nullopt},
      {"4 2", std::nullopt},
      {"42a", std::nullopt},
      {"\xEF\xBB\xBF"
       "42",
       std::nullopt},                              // a byte-order mark is not white space
      {"\xEF\xBC\x94\xEF\xBC\x92", std::nullopt},  // full-width digits
      {"+ 1", std::nullopt},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(parse_counter_text(text), expected) << "'" << text << "'";
  }
}

TEST(CounterFileTest, ReadGivesOneOnEveryFailure) {
  {
    TempAppData appdata;
    EXPECT_EQ(read_counter_file(), 1u) << "missing file";
    write_file(appdata.folder() / "counter.txt", "41");
    EXPECT_EQ(read_counter_file(), 41u);
    // The byte 0xff never occurs in UTF-8. The result is 1 and not 4, so the digit before it is
    // not used.
    write_file(appdata.folder() / "counter.txt", "4\xff");
    EXPECT_EQ(read_counter_file(), 1u) << "not UTF-8";
    // A stored zero is a real value and must not be mistaken for a failure.
    write_file(appdata.folder() / "counter.txt", "0");
    EXPECT_EQ(read_counter_file(), 0u);
  }
  {
    TempAppData appdata;
    std::filesystem::create_directories(appdata.folder() / "counter.txt");
    EXPECT_EQ(read_counter_file(), 1u) << "folder";
  }
  ScopedEnv a("APPDATA", std::nullopt), x("XDG_CONFIG_HOME", std::nullopt), h("HOME", std::nullopt);
  EXPECT_EQ(read_counter_file(), 1u) << "no data folder";
}

TEST(CounterFileTest, WriteCreatesTheFolderAndReplacesTheNumber) {
  TempAppData appdata;
  write_counter_file(4294967295u);
  EXPECT_EQ(read_file(appdata.folder() / "counter.txt"), "4294967295");
  // Going from ten digits to one shows that nothing of the longer text stays behind.
  write_counter_file(0);
  EXPECT_EQ(read_file(appdata.folder() / "counter.txt"), "0");
  EXPECT_EQ(read_counter_file(), 0u);
  // One entry means that counter.txt is alone, with no temporary file beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(appdata.folder()), {}), 1);
}

TEST(CounterFileTest, DeleteRemovesTheFileButNeverAFolder) {
  TempAppData appdata;
  delete_counter_file();  // nothing there: no error, nothing created
  EXPECT_FALSE(std::filesystem::exists(appdata.folder()));
  write_counter_file(9);
  delete_counter_file();
  EXPECT_FALSE(std::filesystem::exists(appdata.folder() / "counter.txt"));
  // The folder is empty on purpose: std::filesystem::remove would delete an empty folder, so
  // deletion has to check what kind of entry it found.
  std::filesystem::create_directories(appdata.folder() / "counter.txt");
  delete_counter_file();
  EXPECT_TRUE(std::filesystem::is_directory(appdata.folder() / "counter.txt"));
  write_counter_file(5);  // cannot replace a folder; ignored
  EXPECT_TRUE(std::filesystem::is_directory(appdata.folder() / "counter.txt"));
}

}  // namespace
}  // namespace zefu_screenshot
