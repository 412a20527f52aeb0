#include "base/file_io.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace zefu_screenshot {
namespace {

using testing::read_file;
using testing::TempFolder;
using testing::write_file;

std::size_t entries(const std::filesystem::path& folder) {
  return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(folder),
                                                std::filesystem::directory_iterator()));
}

TEST(FileIoTest, TemporaryFilesAreNewHiddenAndDistinct) {
  TempFolder folder;
  auto first = create_temporary_file(folder.path(), "7.png");
  auto second = create_temporary_file(folder.path(), "7.png");
  ASSERT_TRUE(first.has_value()) << first.error();
  ASSERT_TRUE(second.has_value()) << second.error();
  EXPECT_NE(*first, *second);
  EXPECT_EQ(first->parent_path(), folder.path());
  EXPECT_TRUE(first->filename().string().starts_with(".7.png."));
  EXPECT_EQ(std::filesystem::file_size(*first), 0u);

  auto missing = create_temporary_file(folder.path() / "no", "x");
  ASSERT_FALSE(missing.has_value());
  EXPECT_TRUE(
      missing.error().starts_with("cannot create a temporary file: No such file or directory"))
      << missing.error();
}

using Publish = std::expected<Publication, std::string> (*)(const std::filesystem::path&,
                                                            const std::filesystem::path&);

class PublishTest : public ::testing::TestWithParam<Publish> {};

TEST_P(PublishTest, PublishesUnderAFreeName) {
  TempFolder folder;
  write_file(folder.path() / ".tmp", "new");
  EXPECT_EQ(GetParam()(folder.path() / ".tmp", folder.path() / "1.png"), Publication::kPublished);
  EXPECT_EQ(read_file(folder.path() / "1.png"), "new");
  EXPECT_FALSE(std::filesystem::exists(folder.path() / ".tmp"));
  EXPECT_EQ(entries(folder.path()), 1u);
}

TEST_P(PublishTest, NeverReplacesWhatHasTheName) {
  TempFolder folder;
  write_file(folder.path() / "file.png", "old");
  std::filesystem::create_directory(folder.path() / "folder.png");
  std::filesystem::create_symlink(folder.path() / "nowhere", folder.path() / "dangling.png");
  write_file(folder.path() / ".tmp", "new");
  for (const char* name : {"file.png", "folder.png", "dangling.png"}) {
    EXPECT_EQ(GetParam()(folder.path() / ".tmp", folder.path() / name), Publication::kNameTaken)
        << name;
  }
  EXPECT_EQ(read_file(folder.path() / "file.png"), "old");
  EXPECT_TRUE(std::filesystem::is_empty(folder.path() / "folder.png"));
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "nowhere"));
  EXPECT_EQ(read_file(folder.path() / ".tmp"), "new");
}

TEST_P(PublishTest, OtherFailuresNameTheTarget) {
  TempFolder folder;
  auto result = GetParam()(folder.path() / ".missing", folder.path() / "1.png");
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), "cannot save the file: No such file or directory (" +
                                (folder.path() / "1.png").string() + ")");
}

INSTANTIATE_TEST_SUITE_P(BothWays, PublishTest,
                         ::testing::Values(&publish_without_replacing, &publish_by_linking));

}  // namespace
}  // namespace zefu_screenshot
