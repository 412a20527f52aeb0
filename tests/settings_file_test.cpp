/*
 * Checks how the data folder is chosen from environment variables and how settings.json is read
 * and written inside it. load_settings and write_settings_file take no folder, so a test first
 * sets up the environment or the working folder and then calls them. Loading falls back to
 * default_settings() when the file cannot be used, and a write returns no result to check. The
 * tests therefore judge a write by loading again and by looking at what is on disk.
 */
#include "src/settings_file.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "src/data_folder.h"
#include "test_support.h"

namespace zefu_screenshot {
namespace {

using testing::read_file;
using testing::ScopedEnv;
using testing::TempAppData;
using testing::TempFolder;
using testing::write_file;

TEST(DataFolderTest, ChoosesTheFirstUsableVariable) {
  struct Case {
    // nullopt means the variable is unset, which differs from empty: with APPDATA "" the result is
    // the relative "ZEFU截图", with APPDATA unset the search goes on to "/x".
    std::optional<std::string> appdata, xdg, home;
    std::optional<std::string> expected;
  };
  // APPDATA comes first, then XDG_CONFIG_HOME, then HOME with ".config" added. A relative
  // XDG_CONFIG_HOME is passed over, and an empty HOME gives no folder. An APPDATA that is not
  // valid UTF-8 ends the search with no folder, although "/x" would have been usable.
  const Case cases[] = {
      {"/a", "/x", "/h", "/a/ZEFU截图"},
      {"", "/x", "/h", "ZEFU截图"},
      {std::nullopt, "/x", "/h", "/x/ZEFU截图"},
      {std::nullopt, "relative", "/h", "/h/.config/ZEFU截图"},
      {std::nullopt, std::nullopt, "/h", "/h/.config/ZEFU截图"},
      {std::nullopt, std::nullopt, "", std::nullopt},
      {std::nullopt, std::nullopt, std::nullopt, std::nullopt},
      {"/bad\xff", "/x", "/h", std::nullopt},
  };
  for (const auto& c : cases) {
    ScopedEnv a("APPDATA", c.appdata), x("XDG_CONFIG_HOME", c.xdg), h("HOME", c.home);
    auto folder = data_folder();
    EXPECT_EQ(folder ? std::optional(folder->string()) : std::nullopt, c.expected)
        << c.appdata.value_or("-") << " " << c.xdg.value_or("-") << " " << c.home.value_or("-");
  }
}

TEST(SettingsFileTest, MissingFileGivesDefaultsAndStaysMissing) {
  TempAppData appdata;
  EXPECT_EQ(load_settings(), default_settings());
  // Loading has no effect on the disk: the folder is not made just because it was looked for.
  EXPECT_FALSE(std::filesystem::exists(appdata.folder()));
}

TEST(SettingsFileTest, WriteThenLoadRoundTripsAndWritesExactBytes) {
  TempAppData appdata;
  // The quote in the prefix has to be escaped and the spaces around the path have to survive, so
  // an equal result rules out trimming and broken escapes.
  AppSettings s{"Ctrl+Q", "prefix", "a\"b", "permanent", false, " /tmp/x "};
  write_settings_file(s);
  EXPECT_EQ(load_settings(), s);
  EXPECT_EQ(read_file(appdata.folder() / "settings.json"), settings_to_json(s).value());
  // Only the file itself is left: no temporary files beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(appdata.folder()), {}), 1);
}

TEST(SettingsFileTest, UnusableFilesGiveDefaultsAndAreLeftAlone) {
  // Each content is rejected as a whole. The five-key object lacks show_notification and loses its
  // other values too; the array would be a usable one but for the stray byte after it.
  const std::pair<const char*, std::string> cases[] = {
      {"garbage", "not json"},
      {"byte-order mark", "\xEF\xBB\xBF" + settings_to_json(default_settings()).value()},
      {"five keys",
       R"({"hotkey":"a","naming_mode":"b","prefix":"c","counter_reset":"d","save_path":""})"},
      {"invalid UTF-8 outside strings", "[\"a\",\"b\",\"c\",\"d\",true,\"e\"]\xff"},
      {"empty", ""},
  };
  for (const auto& [name, content] : cases) {
    TempAppData appdata;
    write_file(appdata.folder() / "settings.json", content);
    EXPECT_EQ(load_settings(), default_settings()) << name;
    EXPECT_EQ(read_file(appdata.folder() / "settings.json"), content) << name;
  }
}

TEST(SettingsFileTest, ArrayFileIsReadAndRewrittenAsObject) {
  TempAppData appdata;
  // The array carries the values by position: hot key, naming mode, prefix, counter reset,
  // notification flag, save path. The next write turns it into the object form.
  write_file(appdata.folder() / "settings.json", R"(["k","prefix","p","session",false,"/s"])");
  AppSettings loaded = load_settings();
  EXPECT_EQ(loaded, (AppSettings{"k", "prefix", "p", "session", false, "/s"}));
  write_settings_file(loaded);
  EXPECT_EQ(read_file(appdata.folder() / "settings.json"),
            R"({"hotkey":"k","naming_mode":"prefix","prefix":"p","counter_reset":"session",)"
            R"("show_notification":false,"save_path":"/s"})");
}

TEST(SettingsFileTest, FolderNamedSettingsJsonGivesDefaultsAndSurvivesAWrite) {
  TempAppData appdata;
  // The inner folder makes settings.json a folder with content, so finding it afterwards shows
  // that the write neither replaced nor emptied it.
  std::filesystem::create_directories(appdata.folder() / "settings.json" / "inside");
  EXPECT_EQ(load_settings(), default_settings());
  write_settings_file(default_settings());
  EXPECT_TRUE(std::filesystem::is_directory(appdata.folder() / "settings.json" / "inside"));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(appdata.folder()), {}), 1);
}

TEST(SettingsFileTest, FifoIsNotRead) {
  TempAppData appdata;
  std::filesystem::create_directories(appdata.folder());
  // A plain blocking open of a FIFO for reading waits until some process opens it for writing, and
  // none does here.
  ASSERT_EQ(mkfifo((appdata.folder() / "settings.json").c_str(), 0600), 0);
  EXPECT_EQ(load_settings(), default_settings());  // returns instead of blocking
}

TEST(SettingsFileTest, NoDataFolderWritesNothing) {
  TempFolder cwd;
  ScopedEnv a("APPDATA", std::nullopt), x("XDG_CONFIG_HOME", std::nullopt), h("HOME", std::nullopt);
  write_settings_file(AppSettings{"a", "b", "c", "d", false, "e"});
  EXPECT_EQ(load_settings(), default_settings());
}

TEST(SettingsFileTest, EmptyAppDataUsesTheWorkingFolder) {
  TempFolder cwd;
  auto old = std::filesystem::current_path();
  // An empty APPDATA leads to a relative path, so the working folder must be the temporary one
  // before anything is written.
  std::filesystem::current_path(cwd.path());
  {
    ScopedEnv a("APPDATA", "");
    AppSettings s{"a", "b", "c", "d", false, "e"};
    write_settings_file(s);
    EXPECT_TRUE(std::filesystem::exists(cwd.path() / "ZEFU截图" / "settings.json"));
    EXPECT_EQ(load_settings(), s);
  }
  // The working folder belongs to the whole process; later tests would otherwise resolve relative
  // paths here.
  std::filesystem::current_path(old);
}

TEST(SettingsFileTest, AppDataThatIsAFileIsIgnoredQuietly) {
  TempFolder root;
  write_file(root.path() / "plain-file", "keep me");
  // No folder can be made below a regular file, so the write has nowhere to go and has to give up
  // without touching that file.
  ScopedEnv a("APPDATA", (root.path() / "plain-file").string());
  write_settings_file(AppSettings{"a", "b", "c", "d", false, "e"});
  EXPECT_EQ(load_settings(), default_settings());
  EXPECT_EQ(read_file(root.path() / "plain-file"), "keep me");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(root.path()), {}), 1);
}

TEST(SettingsFileTest, AWriteRemovesTemporariesOfProcessesThatAreGone) {
  TempAppData appdata;
  pid_t gone = fork();
  if (gone == 0)
    _exit(0);
  ASSERT_GT(gone, 0);
  // Reaping the child matters: until then it is a zombie whose process ID still counts as
  // existing.
  ASSERT_EQ(waitpid(gone, nullptr, 0), gone);
  const auto abandoned = appdata.folder() / (".zefu-" + std::to_string(gone) + "-3.tmp");
  // The parent process outlives this test, so its ID stands for a writer that is still busy.
  const auto in_use = appdata.folder() / (".zefu-" + std::to_string(getppid()) + "-0.tmp");
  // Near misses of the temporary name: no process ID, no ".tmp" ending, and no number after the
  // second dash.
  const std::filesystem::path unrelated[] = {
      appdata.folder() / ".zefu-notes.tmp", appdata.folder() / (".zefu-" + std::to_string(gone)),
      appdata.folder() / (".zefu-" + std::to_string(gone) + "-.tmp")};
  for (const auto& path : {abandoned, in_use})
    write_file(path, "{");
  for (const auto& path : unrelated)
    write_file(path, "{");
  write_settings_file(default_settings());
  EXPECT_FALSE(std::filesystem::exists(abandoned));
  EXPECT_TRUE(std::filesystem::exists(in_use)) << "its process still runs";
  for (const auto& path : unrelated)
    EXPECT_TRUE(std::filesystem::exists(path)) << path << ": not a name this program makes";
  EXPECT_EQ(load_settings(), default_settings());
}

}  // namespace
}  // namespace zefu_screenshot
