/*
 * Checks the ways a file gets its final name: publishing under a free name, replacing an existing
 * file, and refusing paths that cannot be used as given. A new file is created, filled through its
 * descriptor and then published, and until that point it must not be seen under the final name.
 * Publishing separates a taken name, which is an ordinary result, from an error, which is a text
 * naming the path. After each step the tests list the folder to find leftovers.
 */
#include "base/file_io.h"

#include <gtest/gtest.h>

#include "base/new_file.h"
#include "test_support.h"

namespace zefu_screenshot {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TempFolder;
using testing::write_file;

// Sorted because a directory iterator promises no order. Hidden names are included, so temporary
// files show.
std::vector<std::string> entries(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Runs each test once per naming, since both must behave alike to a caller apart from what the
// folder shows before publication.
class NewFileTest : public ::testing::TestWithParam<NewFile::Naming> {
 protected:
  static bool unnamed_wanted() { return GetParam() == NewFile::Naming::kUnnamedWherePossible; }
  // Returns a written but unpublished file. It uses EXPECT because ASSERT returns without a value,
  // which a function with a result does not allow.
  NewFile create(const std::string& content) const {
    auto file = NewFile::create(folder_.path(), GetParam());
    EXPECT_TRUE(file.has_value()) << file.error();
    EXPECT_TRUE(write_all(file->fd(), content));
    return std::move(*file);
  }

  // The fixture outlives the files made in a test body, so they are destroyed while their folder
  // still exists.
  TempFolder folder_;
};

TEST_P(NewFileTest, IsUnnamedOrHasAShortHiddenNameUntilPublished) {
  NewFile first = create("first");
  // Both files are open together, so their temporary names have to differ.
  NewFile second = create("second");
  // The folder this test runs in (the system's temporary one) takes unnamed files.
  EXPECT_EQ(first.unnamed(), unnamed_wanted());
  if (unnamed_wanted()) {
    EXPECT_EQ(entries(folder_.path()), std::vector<std::string>{});
  } else {
    EXPECT_NE(first.temporary_path(), second.temporary_path());
    EXPECT_EQ(first.temporary_path().parent_path(), folder_.path());
    const std::string name = first.temporary_path().filename().string();
    EXPECT_TRUE(name.starts_with(".zefu-") && name.ends_with(".tmp")) << name;
    // The fixed start and end take 6 and 4 characters, which leaves at most 18 for the part
    // between them.
    EXPECT_LE(name.size(), 28u) << name;
    EXPECT_EQ(entries(folder_.path()).size(), 2u);
  }
  EXPECT_EQ(first.publish_without_replacing(folder_.path() / "1.png"), Publication::kPublished);
  EXPECT_EQ(read_file(folder_.path() / "1.png"), "first");
  // Unnamed, only 1.png is listed. With temporary names there is also the second file's name,
  // while the first one's has gone.
  EXPECT_EQ(entries(folder_.path()).size(), unnamed_wanted() ? 1u : 2u);
}

TEST_P(NewFileTest, LeavesNothingWhenItIsNotPublished) {
  { NewFile dropped = create("never published"); }
  // The file was destroyed at the end of its block, and that must also remove a temporary name.
  EXPECT_EQ(entries(folder_.path()), std::vector<std::string>{});
}

TEST_P(NewFileTest, NeverReplacesWhatHasTheName) {
  write_file(folder_.path() / "file.png", "old");
  fs::create_directory(folder_.path() / "folder.png");
  // fs::exists follows the link and reports false here, so a check by that call would take the
  // name for free.
  fs::create_symlink(folder_.path() / "nowhere", folder_.path() / "dangling.png");
  NewFile file = create("new");
  for (const char* name : {"file.png", "folder.png", "dangling.png"}) {
    EXPECT_EQ(file.publish_without_replacing(folder_.path() / name), Publication::kNameTaken)
        << name;
  }
  EXPECT_EQ(read_file(folder_.path() / "file.png"), "old");
  EXPECT_TRUE(fs::is_empty(folder_.path() / "folder.png"));
  // The link was not followed, or the content would have appeared at its target.
  EXPECT_FALSE(fs::exists(folder_.path() / "nowhere"));
  // A name taken is no failure: the next one is tried with the same file.
  EXPECT_EQ(file.publish_without_replacing(folder_.path() / "free.png"), Publication::kPublished);
  EXPECT_EQ(read_file(folder_.path() / "free.png"), "new");
}

TEST_P(NewFileTest, FailuresNameThePath) {
  auto missing = NewFile::create(folder_.path() / "no", GetParam());
  ASSERT_FALSE(missing.has_value());
  // Only the start is compared, as the path may go on after the folder with a name that differs
  // from run to run.
  EXPECT_TRUE(missing.error().starts_with("cannot create a file: No such file or directory (" +
                                          (folder_.path() / "no").string()))
      << missing.error();

  NewFile file = create("x");
  auto elsewhere = file.publish_without_replacing(folder_.path() / "no" / "1.png");
  ASSERT_FALSE(elsewhere.has_value());
  // The error names the path asked for and not the temporary one, which would mean nothing to a
  // user.
  EXPECT_EQ(elsewhere.error(), "cannot save the file: No such file or directory (" +
                                   (folder_.path() / "no" / "1.png").string() + ")");
}

INSTANTIATE_TEST_SUITE_P(BothNamings, NewFileTest,
                         ::testing::Values(NewFile::Naming::kUnnamedWherePossible,
                                           NewFile::Naming::kTemporaryName));

TEST(NewFileReplaceTest, ReplacesAtomicallyButOnlyWithANamedFile) {
  TempFolder folder;
  write_file(folder.path() / "settings.json", "old");
  auto unnamed = NewFile::create(folder.path(), NewFile::Naming::kUnnamedWherePossible);
  ASSERT_TRUE(unnamed.has_value());
  // On Linux an unnamed file gets its name by linking, which fails when the name exists. Only a
  // rename can take over an existing name, and that needs a file that has one.
  EXPECT_FALSE(unnamed->replace(folder.path() / "settings.json").has_value());
  auto named = NewFile::create(folder.path(), NewFile::Naming::kTemporaryName);
  ASSERT_TRUE(named.has_value());
  ASSERT_TRUE(write_all(named->fd(), "new"));
  EXPECT_TRUE(named->replace(folder.path() / "settings.json").has_value());
  EXPECT_EQ(read_file(folder.path() / "settings.json"), "new");
  // The temporary name became settings.json, and the unnamed file, though still open, has no
  // entry.
  EXPECT_EQ(entries(folder.path()), std::vector<std::string>{"settings.json"});
}

using Publish = std::expected<Publication, std::string> (*)(const fs::path&, const fs::path&);

// The parameter is the function under test, so two ways of publishing a file that already has a
// name are held to the same rules.
class PublishTest : public ::testing::TestWithParam<Publish> {};

TEST_P(PublishTest, PublishesUnderAFreeName) {
  TempFolder folder;
  write_file(folder.path() / ".tmp", "new");
  EXPECT_EQ(GetParam()(folder.path() / ".tmp", folder.path() / "1.png"), Publication::kPublished);
  EXPECT_EQ(read_file(folder.path() / "1.png"), "new");
  // The source name must be gone too. A hard link alone would leave both names in the folder.
  EXPECT_EQ(entries(folder.path()), std::vector<std::string>{"1.png"});
}

TEST_P(PublishTest, NeverReplacesWhatHasTheName) {
  TempFolder folder;
  write_file(folder.path() / "file.png", "old");
  fs::create_directory(folder.path() / "folder.png");
  fs::create_symlink(folder.path() / "nowhere", folder.path() / "dangling.png");
  write_file(folder.path() / ".tmp", "new");
  for (const char* name : {"file.png", "folder.png", "dangling.png"}) {
    EXPECT_EQ(GetParam()(folder.path() / ".tmp", folder.path() / name), Publication::kNameTaken)
        << name;
  }
  EXPECT_EQ(read_file(folder.path() / "file.png"), "old");
  EXPECT_TRUE(fs::is_empty(folder.path() / "folder.png"));
  EXPECT_FALSE(fs::exists(folder.path() / "nowhere"));
  // The source survives a taken name, so a caller can try another one with it.
  EXPECT_EQ(read_file(folder.path() / ".tmp"), "new");
}

TEST_P(PublishTest, OtherFailuresNameTheTarget) {
  TempFolder folder;
  // The folder exists, so the missing file is the source, yet the text must name the target.
  auto result = GetParam()(folder.path() / ".missing", folder.path() / "1.png");
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), "cannot save the file: No such file or directory (" +
                                (folder.path() / "1.png").string() + ")");
}

INSTANTIATE_TEST_SUITE_P(BothWays, PublishTest,
                         ::testing::Values(&publish_without_replacing, &publish_by_linking));

// std::filesystem and the system take a path only up to its first NUL, so each helper would act
// on another path than the one it was given.
TEST(FileIoTest, APathHoldingANulIsRefusedAndNothingIsMade) {
  TempFolder folder;
  // The length is given because the literal starts with the NUL: one NUL and the four characters
  // of "/cut" make 5.
  const fs::path nul = folder.path().string() + "/made" + std::string("\0/cut", 5);
  const std::string shown = folder.path().string() + "/made\\0/cut";
  // A file stands where the cut path would lead, so a helper that cut the path would read or
  // change it and be noticed.
  write_file(folder.path() / "made", "a file the cut path would name");
  const std::string before = *read_file(folder.path() / "made");

  EXPECT_EQ(create_folders(nul).error(),
            "cannot create the folder: the path holds a NUL character (" + shown + ")");
  EXPECT_EQ(replace_file_atomically(nul, "x").error(),
            "cannot write the file: the path holds a NUL character (" + shown + ")");
  // A cut path would have returned the content of "made".
  EXPECT_EQ(read_regular_file(nul), std::nullopt);
  for (auto naming : {NewFile::Naming::kUnnamedWherePossible, NewFile::Naming::kTemporaryName}) {
    EXPECT_EQ(NewFile::create(nul, naming).error(),
              "cannot create a file: the path holds a NUL character (" + shown + ")");
    auto file = NewFile::create(folder.path(), naming);
    ASSERT_TRUE(file.has_value());
    EXPECT_EQ(file->publish_without_replacing(nul).error(),
              "cannot save the file: the path holds a NUL character (" + shown + ")");
  }
  EXPECT_EQ(entries(folder.path()), std::vector<std::string>{"made"});
  EXPECT_EQ(read_file(folder.path() / "made"), before);
}

TEST(FileIoTest, ReplacingThroughALinkLoopFailsAndChangesNothing) {
  TempFolder folder;
  // Each link leads to the other, so following them never reaches a file to replace.
  fs::create_symlink("b", folder.path() / "a");
  fs::create_symlink("a", folder.path() / "b");
  auto result = replace_file_atomically(folder.path() / "a", "x");
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), "cannot write the file: Too many levels of symbolic links (" +
                                (folder.path() / "a").string() + ")");
  EXPECT_EQ(entries(folder.path()), (std::vector<std::string>{"a", "b"}));
}

}  // namespace
}  // namespace zefu_screenshot
