/*
 * Follows one capture from the screen to the saved file, the counter and the notification, mostly
 * through take_screenshot and in places through save_under_free_name alone. A capture holds the
 * counter's lock, grabs the first screen, joins save folder and name, and writes under the first
 * free number; after that the counter moves past that number and a notification may follow. A
 * failure before the file is saved must leave counter, counter file and notifier as they were.
 * Tests that loop use a new save folder or empty it where an earlier picture would shift the
 * numbers.
 */
#include "src/take_screenshot.h"

#include <signal.h>  // NOLINT(modernize-deprecated-headers): kill() is POSIX, not in <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include <future>

#include <gtest/gtest.h>

#include "platform/png/png_encoder.h"
#include "platform/testing/fake_app.h"
#include "png_reader.h"
#include "test_support.h"

namespace zefu_screenshot {
namespace {

using platform::PixelLayout;
using platform::testing::FakeApp;
using platform::testing::FakeFrame;
using platform::testing::ShownNotification;
using testing::read_file;
using testing::TempAppData;
using testing::TempFolder;
using testing::write_file;

// A folder that does not exist counts as empty, so a test need not care whether a failed capture
// had already created it. Names are sorted because directory iteration has no fixed order; the
// sort goes by bytes, which puts "10.png" before "7.png". Hidden names are included, so a leftover
// temporary file would show.
std::vector<std::string> entries(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  if (!std::filesystem::exists(folder))
    return names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Runs something on another thread and waits for it: a lock check must not come from the
// thread that may hold the lock.
template <class F>
auto elsewhere(F f) {
  // The launch policy matters: with a deferred one, get() would run f on the calling thread. get()
  // also waits for the result and passes it on.
  return std::async(std::launch::async, f).get();
}

class TakeScreenshotTest : public ::testing::Test {
 protected:
  // By default the settings number the files, keep the counter in memory and save into folder().
  // The prefix is set but has no effect until the naming mode is "prefix".
  AppSettings settings_with(std::string naming_mode = "number", std::string prefix = "截图_",
                            std::string counter_reset = "session") const {
    AppSettings settings = default_settings();
    settings.naming_mode = std::move(naming_mode);
    settings.prefix = std::move(prefix);
    settings.counter_reset = std::move(counter_reset);
    settings.save_path = folder().string();
    return settings;
  }
  // Two levels below the temporary folder, neither created in advance, so a capture has to make
  // both.
  std::filesystem::path folder() const { return saves_.path() / "shots" / "2026"; }
  std::filesystem::path counter_file() const { return appdata_.folder() / "counter.txt"; }

  TempAppData appdata_;
  TempFolder saves_;
  FakeApp app_;
};

TEST_F(TakeScreenshotTest, NamesTheFileByTheCounterAndTheNamingMode) {
  struct Case {
    std::uint32_t counter;
    std::string naming_mode, prefix, name;
    std::uint32_t next;
  };
  // The naming mode is matched exactly: "Prefix" and " prefix" fall back to the plain number. The
  // prefix is used as it stands, spaces and punctuation included. The last row uses the largest
  // 32-bit number, after which the next is 0.
  const Case cases[] = {
      {7, "number", "截图_", "7.png", 8},
      {7, "prefix", "截图_", "截图_7.png", 8},
      {7, "Prefix", "截图_", "7.png", 8},
      {7, " prefix", "截图_", "7.png", 8},
      {7, "prefix", "", "7.png", 8},
      {7, "prefix", " a*?:\"|<> ", " a*?:\"|<> 7.png", 8},
      {7, "anything", "x", "7.png", 8},
      {0, "number", "", "0.png", 1},
      {1000000, "number", "", "1000000.png", 1000001},
      {4294967295u, "number", "", "4294967295.png", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Most rows want 7.png; in a shared folder the second of them would find it taken and move on
    // to 8.png.
    TempFolder save_folder;
    AppSettings settings = settings_with(c.naming_mode, c.prefix);
    settings.save_path = save_folder.path().string();
    AppState state(c.counter, settings);
    auto path = take_screenshot(app_, state);
    ASSERT_TRUE(path.has_value()) << path.error();
    EXPECT_EQ(*path, (save_folder.path() / c.name).string());
    EXPECT_EQ(entries(save_folder.path()), std::vector<std::string>{c.name});
    EXPECT_EQ(*state.counter.lock(), c.next);
    // app_ is shared by the rows, so its notifications pile up and the newest one belongs to this
    // row. The text has the file name without its folder.
    EXPECT_EQ(app_.notifier().shown.back().body, "截图已保存: " + c.name);
  }
}

TEST_F(TakeScreenshotTest, CreatesTheSaveFolderAndJoinsWithoutADoubledSeparator) {
  AppSettings settings = settings_with();
  settings.save_path = folder().string() + "/";
  AppState state(7, settings);
  auto path = take_screenshot(app_, state);
  ASSERT_TRUE(path.has_value()) << path.error();
  // Compared as text on purpose: two filesystem paths that differ just by a doubled separator
  // compare equal.
  EXPECT_EQ(*path, folder().string() + "/7.png");
  EXPECT_TRUE(std::filesystem::is_regular_file(*path));
}

TEST_F(TakeScreenshotTest, CounterWrapsToZero) {
  AppState state(4294967295u, settings_with());
  // The result equals a plain string only if it holds a value, so this also checks that the
  // capture succeeded.
  EXPECT_EQ(take_screenshot(app_, state), (folder() / "4294967295.png").string());
  EXPECT_EQ(take_screenshot(app_, state), (folder() / "0.png").string());
  EXPECT_EQ(*state.counter.lock(), 1u);
}

TEST_F(TakeScreenshotTest, FailuresLeaveCounterFilesAndNotificationsAlone) {
  struct Case {
    const char* what;
    // Runs before the AppState is built, because the state is made from the settings it may
    // change.
    std::function<void(FakeApp&, AppSettings&)> arrange;
    std::string error;  // the whole text, or its beginning when `prefix_only`
    // For messages that end in wording from the operating system.
    bool prefix_only = false;
  };
  const Case cases[] = {
      {"screens cannot be listed",
       [](FakeApp& app, AppSettings&) { app.screen_capture().screens_failure = "no display"; },
       "no display"},
      {"no screen", [](FakeApp& app, AppSettings&) { app.screen_capture().clear_screens(); },
       "No screen found"},
      {"capture fails",
       [](FakeApp& app, AppSettings&) { app.screen_capture().capture_failure = "grab failed"; },
       "grab failed"},
      {"no save folder", [](FakeApp&, AppSettings& s) { s.save_path.clear(); }, "请先设置保存目录"},
      {"save folder cannot be created",
       [this](FakeApp&, AppSettings& s) {
         // A regular file in the middle of the path makes creating the folder fail.
         write_file(saves_.path() / "plain-file", "x");
         s.save_path = (saves_.path() / "plain-file" / "sub").string();
       },
       "cannot create the folder: ", true},
      {"pixel data one byte short",
       [](FakeApp& app, AppSettings&) {
         // The default frame is 4 by 3 with four bytes per pixel, so 48 bytes are needed and 47
         // remain.
         app.screen_capture().frames["screen-0"].pixels.pop_back();
       },
       "Failed to create image buffer"},
      {"size overflows",
       [](FakeApp& app, AppSettings&) {
         // Width times height times four does not fit in 64 bits here. The size check has to
         // notice that instead of comparing the buffer with a wrapped product.
         auto& frame = app.screen_capture().frames["screen-0"];
         frame.width = frame.height = 0xffffffffu;
       },
       "Failed to create image buffer"},
      {"encoder fails",
       [](FakeApp& app, AppSettings&) { app.image_encoder().failure = "disk on fire"; },
       "disk on fire"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Planted failures stay in a fake, so each case gets its own.
    FakeApp app;
    // The permanent mode is the one that writes the counter file. With the session mode, the check
    // on that file would pass whatever happened.
    AppSettings settings = settings_with("number", "", "permanent");
    c.arrange(app, settings);
    // The file says 41 while the state says 7, so writing any number derived from the state would
    // be visible.
    write_file(counter_file(), "41");
    AppState state(7, settings);

    auto result = take_screenshot(app, state);
    ASSERT_FALSE(result.has_value());
    if (c.prefix_only) {
      EXPECT_TRUE(result.error().starts_with(c.error)) << result.error();
    } else {
      EXPECT_EQ(result.error(), c.error);
    }
    EXPECT_EQ(*state.counter.lock(), 7u);
    EXPECT_EQ(read_file(counter_file()), "41");
    EXPECT_TRUE(app.notifier().shown.empty());
    EXPECT_EQ(entries(folder()), std::vector<std::string>{}) << "nothing saved, nothing left over";
  }
}

TEST_F(TakeScreenshotTest, NoSaveFolderIsFoundOutAfterTheCapture) {
  AppSettings settings = settings_with();
  settings.save_path.clear();
  AppState state(7, settings);
  EXPECT_EQ(take_screenshot(app_, state).error(), "请先设置保存目录");
  // The capture has already taken place when the empty save folder is noticed, but the encoder was
  // never asked to save.
  EXPECT_EQ(app_.screen_capture().captured, std::vector<std::string>{"screen-0"});
  EXPECT_TRUE(app_.image_encoder().saves.empty());
}

TEST_F(TakeScreenshotTest, AFailedSaveDoesNotUseUpItsNumber) {
  AppState state(7, settings_with());
  app_.image_encoder().failure = "disk full";
  EXPECT_EQ(take_screenshot(app_, state).error(), "disk full");
  // Clearing the failure lets the same state try again; the number 7 is still free and is used
  // now.
  app_.image_encoder().failure.reset();
  EXPECT_EQ(take_screenshot(app_, state), (folder() / "7.png").string());
  EXPECT_EQ(entries(folder()), std::vector<std::string>{"7.png"});
}

TEST_F(TakeScreenshotTest, OnlyThePermanentModeWritesTheCounterFile) {
  // The file starts at 41 and the state at 7, so a written file holds 8. The mode is matched
  // exactly: a capital letter or a trailing space means that the file is left alone.
  const std::pair<std::string, std::optional<std::string>> cases[] = {
      {"permanent", "8"}, {"session", "41"}, {"Permanent", "41"}, {"permanent ", "41"}, {"", "41"},
  };
  for (const auto& [mode, file] : cases) {
    SCOPED_TRACE("'" + mode + "'");
    write_file(counter_file(), "41");
    AppState state(7, settings_with("number", "", mode));
    ASSERT_TRUE(take_screenshot(app_, state).has_value());
    EXPECT_EQ(*state.counter.lock(), 8u);
    EXPECT_EQ(read_file(counter_file()), file);
    // Frees 7.png for the next mode. If it stayed, the next capture would be 8.png and the counter
    // would end at 9.
    std::filesystem::remove_all(folder());
  }
}

TEST_F(TakeScreenshotTest, NotifiesWithTheFileNameOnlyWhenAsked) {
  for (bool show : {true, false}) {
    SCOPED_TRACE(show);
    FakeApp app;
    AppSettings settings = settings_with();
    settings.show_notification = show;
    AppState state(8, settings);
    ASSERT_TRUE(take_screenshot(app, state).has_value());
    std::vector<ShownNotification> expected;
    if (show)
      expected.push_back({"ZEFU截图", "截图已保存: 8.png"});
    // The whole list is compared, so a second notification would fail as well as a missing one.
    EXPECT_EQ(app.notifier().shown, expected);
    std::filesystem::remove_all(folder());
  }
}

TEST_F(TakeScreenshotTest, AFailedNotificationStillCountsAsSuccess) {
  app_.notifier().failure = "no notification daemon";
  AppState state(8, settings_with());
  // The picture is on disk by the time the notification fails, so the path is returned and the
  // counter moves on.
  EXPECT_EQ(take_screenshot(app_, state), (folder() / "8.png").string());
  EXPECT_EQ(*state.counter.lock(), 9u);
}

TEST_F(TakeScreenshotTest, NeverReplacesAnExistingFileAndMovesTheCounterPast) {
  std::filesystem::create_directories(folder() / "8.png");  // a folder of that name counts too
  write_file(folder() / "7.png", "an older capture");
  // A link that points nowhere: an existence check that follows links would call 9.png free, and
  // writing through it would create "nowhere".
  std::filesystem::create_symlink(folder() / "nowhere", folder() / "9.png");
  write_file(counter_file(), "7");
  AppState state(7, settings_with("number", "", "permanent"));

  // 7 is a file, 8 a folder and 9 a link, so the first free number is 10 and the counter, in
  // memory and on disk, becomes 11.
  EXPECT_EQ(take_screenshot(app_, state), (folder() / "10.png").string());
  EXPECT_EQ(read_file(folder() / "7.png"), "an older capture");
  EXPECT_TRUE(std::filesystem::is_empty(folder() / "8.png"));
  EXPECT_FALSE(std::filesystem::exists(folder() / "nowhere"));
  EXPECT_EQ(*state.counter.lock(), 11u);
  EXPECT_EQ(read_file(counter_file()), "11");
  EXPECT_EQ(app_.notifier().shown.back().body, "截图已保存: 10.png");
  EXPECT_EQ(entries(folder()), (std::vector<std::string>{"10.png", "7.png", "8.png", "9.png"}));
}

TEST_F(TakeScreenshotTest, NeverReplacesInThePrefixModeEither) {
  write_file(folder() / "截图_1.png", "old");
  // Shares the number but not the full name, so it must not influence the search.
  write_file(folder() / "1.png", "unrelated");
  AppState state(1, settings_with("prefix", "截图_"));
  EXPECT_EQ(take_screenshot(app_, state), (folder() / "截图_2.png").string());
  EXPECT_EQ(read_file(folder() / "截图_1.png"), "old");
  EXPECT_EQ(read_file(folder() / "1.png"), "unrelated");
}

TEST_F(TakeScreenshotTest, SearchForAFreeNameIsBoundedAndCleansUp) {
  std::filesystem::create_directories(folder());
  for (const char* name : {"7.png", "8.png", "9.png"})
    write_file(folder() / name, name);
  FakeFrame frame = FakeFrame::pattern(2, 2);
  platform::ImageView image{2, 2, PixelLayout::kRgba, frame.pixels};

  // The last argument is how many names may be tried. With 3 these are 7, 8 and 9, all taken; the
  // message names the first and counts the other two.
  auto full = save_under_free_name(app_.image_encoder(), image, folder(), settings_with(), 7, 3);
  ASSERT_FALSE(full.has_value());
  EXPECT_EQ(full.error(), "no free file name: " + (folder() / "7.png").string() +
                              " and the 2 names after it are all taken");
  EXPECT_EQ(entries(folder()), (std::vector<std::string>{"7.png", "8.png", "9.png"}));

  // One more try reaches 10.png. The returned number is the one really used, which the caller
  // needs to move its counter past it.
  auto next = save_under_free_name(app_.image_encoder(), image, folder(), settings_with(), 7, 4);
  ASSERT_TRUE(next.has_value()) << next.error();
  EXPECT_EQ(next->number, 10u);
  EXPECT_EQ(next->name, "10.png");

  write_file(folder() / "4294967295.png", "x");
  // The search wraps like the counter: with 4294967295 taken, the next candidate is 0.
  auto wrapped =
      save_under_free_name(app_.image_encoder(), image, folder(), settings_with(), 4294967295u);
  ASSERT_TRUE(wrapped.has_value()) << wrapped.error();
  EXPECT_EQ(wrapped->path, folder() / "0.png");
}

TEST_F(TakeScreenshotTest, APrefixMayReachIntoAnExistingSubFolderOnly) {
  // The prefix becomes part of the path, so the picture would go into "sub". The save folder
  // itself is created on demand, but a folder named by the prefix is not.
  AppState state(7, settings_with("prefix", "sub/"));
  auto missing = take_screenshot(app_, state);
  ASSERT_FALSE(missing.has_value());
  EXPECT_TRUE(missing.error().starts_with("cannot save the file: ")) << missing.error();
  EXPECT_NE(missing.error().find("No such file or directory"), std::string::npos);
  EXPECT_EQ(*state.counter.lock(), 7u);

  std::filesystem::create_directories(folder() / "sub");
  // The failed attempt used up no number, so the same state now saves 7.
  EXPECT_EQ(take_screenshot(app_, state), (folder() / "sub/7.png").string());
  EXPECT_EQ(entries(folder() / "sub"), std::vector<std::string>{"7.png"});
}

TEST_F(TakeScreenshotTest, TheNameIsJoinedAfterTheFolderWhateverItHolds) {
  struct Case {
    std::string save_path_suffix, prefix, expected;
  };
  // A prefix that starts with "/" stays inside the save folder; a folder that ends with "/" gets
  // no second separator.
  const Case cases[] = {
      {"", "/abs_", "//abs_7.png"},
      {"/", "p_", "/p_7.png"},
  };
  // The first row gives the folder, a separator and "/abs_7.png", hence the doubled slash in the
  // text. Joining with the path operator instead would drop the folder, because the right side is
  // absolute.
  for (const Case& c : cases) {
    AppState state(7, settings_with("prefix", c.prefix));
    state.settings.lock()->save_path = folder().string() + c.save_path_suffix;
    auto result = take_screenshot(app_, state);
    ASSERT_TRUE(result.has_value()) << c.prefix << ": " << result.error();
    EXPECT_EQ(*result, folder().string() + c.expected);
    // The leading slash is stripped before looking the file up, for the same reason: "/abs_" would
    // otherwise lead to the root folder. For "p_" nothing is removed.
    EXPECT_TRUE(std::filesystem::exists(
        folder() / (c.prefix.substr(c.prefix.find_first_not_of('/')) + "7.png")));
  }
  EXPECT_FALSE(std::filesystem::exists("/abs_7.png"));
}

TEST_F(TakeScreenshotTest, ANulInTheSaveFolderOrTheNameIsRefusedBeforeAnythingIsMade) {
  struct Case {
    const char* what;
    // Values holding a NUL are built with an explicit length, since a string made from a plain
    // literal would end at the NUL. In the expected error the NUL appears as a backslash and a
    // zero.
    std::string save_path, prefix, error;
  };
  // The system would cut either path at the NUL: make the folder "made", or save under "a".
  const Case cases[] = {
      {"save folder", (saves_.path() / "made").string() + std::string("\0/cut", 5), "",
       "cannot save the file: the path holds a NUL character (" +
           (saves_.path() / "made").string() + "\\0/cut/7.png)"},
      {"prefix", folder().string(), std::string("a\0b", 3),
       "cannot save the file: the path holds a NUL character (" + folder().string() +
           "/a\\0b7.png)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AppState state(7, settings_with("prefix", c.prefix));
    state.settings.lock()->save_path = c.save_path;
    auto result = take_screenshot(app_, state);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), c.error);
    // Looks at the parent of the save folder, so a newly made "made" or "shots" would be seen too.
    EXPECT_EQ(entries(saves_.path()), std::vector<std::string>{}) << "no folder, no file";
    EXPECT_EQ(*state.counter.lock(), 7u);
  }
}

TEST_F(TakeScreenshotTest, NamesUpToTheSystemsLimitAreSaved) {
  // 83 times 截 and an underscore: a prefix of 250 bytes, so "…7.png" is 255 bytes long, the
  // most a Linux file system takes.
  std::string prefix;
  for (int i = 0; i < 83; ++i)
    prefix += "截";
  AppState longest(7, settings_with("prefix", prefix + "_"));
  // Stays empty if the encoder never reaches the callback, which keeps "never looked" apart from
  // "looked and found nothing".
  std::optional<std::vector<std::string>> while_writing;
  // Called while the picture is being written, before it has its final name.
  app_.image_encoder().mid_write = [&](const platform::OutputFile&) {
    while_writing = entries(folder());
  };
  auto saved = take_screenshot(app_, longest);
  ASSERT_TRUE(saved.has_value()) << saved.error();
  EXPECT_EQ(while_writing, std::vector<std::string>{}) << "an unnamed file, no temporary name";
  EXPECT_EQ(entries(folder()), std::vector<std::string>{prefix + "_7.png"});
  EXPECT_EQ(*longest.counter.lock(), 8u);

  // Starts the second half without the folder, so the last listing shows just what the refused
  // capture left.
  std::filesystem::remove_all(folder());
  // One more underscore makes the name 256 bytes long, a single byte over the limit.
  AppState too_long(7, settings_with("prefix", prefix + "__"));
  auto refused = take_screenshot(app_, too_long);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), "cannot save the file: File name too long (" +
                                 (folder() / (prefix + "__7.png")).string() + ")");
  EXPECT_EQ(entries(folder()), std::vector<std::string>{});
  EXPECT_EQ(*too_long.counter.lock(), 7u);
}

// A capture whose process dies while the picture is being written leaves no file: not the
// picture, not a temporary beside it.
TEST_F(TakeScreenshotTest, ACaptureKilledWhileWritingLeavesNothing) {
  // The child uses this pipe to report that it is in the middle of writing, so the parent does not
  // have to guess when to kill it.
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The child works in the fixture's folders, which the parent goes on using. It has to leave
  // through _exit or a signal, so that the fixture's destructors do not run in it as well.
  if (child == 0) {
    ::close(ready[0]);
    FakeApp app;
    // Reports once and then sleeps for good, which holds the capture at the point where the
    // picture is incomplete.
    app.image_encoder().mid_write = [&](const platform::OutputFile&) {
      (void)::write(ready[1], "w", 1);
      for (;;)
        ::pause();
    };
    AppState state(7, settings_with());
    (void)take_screenshot(app, state);
    ::_exit(1);
  }
  ::close(ready[1]);
  // The parent's own writing end is closed by now, so if the child dies early, read returns 0 and
  // the test fails instead of hanging.
  char got = 0;
  ASSERT_EQ(::read(ready[0], &got, 1), 1) << "the capture never reached the write";
  ::close(ready[0]);
  // SIGKILL cannot be caught, so no clean-up code of the child runs; whatever disappears must do
  // so through the kernel.
  ASSERT_EQ(::kill(child, SIGKILL), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  // Tells death by the signal from an ordinary exit, which would mean that the capture was not
  // stopped while writing.
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(entries(folder()), std::vector<std::string>{});
}

// What a file system without unnamed files gets: the same rules, through a short temporary name.
TEST_F(TakeScreenshotTest, TheTemporaryNameFallBackKeepsTheSameRules) {
  std::filesystem::create_directories(folder());
  write_file(folder() / "7.png", "an older capture");
  FakeFrame frame = FakeFrame::pattern(2, 2);
  const platform::ImageView image{2, 2, PixelLayout::kRgba, frame.pixels};
  auto& encoder = app_.image_encoder();
  // Each call starts its search at 7 again, because no counter is involved. The last argument
  // forces the temporary name even where the file system could do without it.
  const auto save = [&](const AppSettings& settings) {
    return save_under_free_name(encoder, image, folder(), settings, 7, kFreeNameSearchLimit,
                                NewFile::Naming::kTemporaryName);
  };
  std::string prefix;  // 250 bytes, as above
  for (int i = 0; i < 83; ++i)
    prefix += "截";

  std::vector<std::string> while_writing;
  encoder.mid_write = [&](const platform::OutputFile&) { while_writing = entries(folder()); };
  auto next = save(settings_with());
  ASSERT_TRUE(next.has_value()) << next.error();
  EXPECT_EQ(next->name, "8.png");
  EXPECT_EQ(read_file(folder() / "7.png"), "an older capture");
  // The older 7.png and the temporary file. A dot sorts before a digit, so the temporary one comes
  // first.
  ASSERT_EQ(while_writing.size(), 2u);
  EXPECT_TRUE(while_writing[0].starts_with(".zefu-")) << while_writing[0];
  encoder.mid_write = nullptr;

  // The final name is at the 255-byte limit, so a temporary name made by adding to it would be
  // refused.
  auto longest = save(settings_with("prefix", prefix + "_"));
  ASSERT_TRUE(longest.has_value()) << longest.error();
  EXPECT_EQ(longest->name, prefix + "_7.png");

  auto too_long = save(settings_with("prefix", prefix + "__"));
  ASSERT_FALSE(too_long.has_value());
  EXPECT_EQ(too_long.error(), "cannot save the file: File name too long (" +
                                  (folder() / (prefix + "__7.png")).string() + ")");

  // The temporary file exists when the encoder fails, so it has to be removed on this path; the
  // listing at the end would show it.
  encoder.failure = "disk on fire";
  EXPECT_EQ(save(settings_with()).error(), "disk on fire");

  EXPECT_EQ(entries(folder()), (std::vector<std::string>{"7.png", "8.png", prefix + "_7.png"}));
}

TEST_F(TakeScreenshotTest, CapturesOnlyTheFirstScreen) {
  // At 9 by 9 this screen cannot be mistaken for the first, which is 4 by 3 and gives 4 * 3 * 4 =
  // 48 bytes.
  app_.screen_capture().add_screen("second", FakeFrame::pattern(9, 9));
  AppState state(7, settings_with());
  ASSERT_TRUE(take_screenshot(app_, state).has_value());
  EXPECT_EQ(app_.screen_capture().captured, std::vector<std::string>{"screen-0"});
  ASSERT_EQ(app_.image_encoder().saves.size(), 1u);
  EXPECT_EQ(app_.image_encoder().saves[0].width, 4u);
  EXPECT_EQ(app_.image_encoder().saves[0].bytes, 4u * 3 * 4);
}

TEST_F(TakeScreenshotTest, HoldsTheCounterLockThroughoutAndUsesTheSettingsCopy) {
  AppState state(7, settings_with());
  int checks = 0;
  // Runs in the middle of take_screenshot, when it lists the screens. The counter is locked then,
  // which keeps a second capture from taking the same number.
  app_.screen_capture().on_screens = [&] {
    EXPECT_TRUE(elsewhere([&] { return state.counter.held_by_another_thread(); }));
    // The settings were copied and their lock released before this point. If it were still held,
    // the change made just below would wait for a capture that is itself waiting for that change.
    EXPECT_FALSE(elsewhere([&] { return state.settings.held_by_another_thread(); }));
    // Settings saved while the capture runs do not change it.
    elsewhere([&] { state.settings.lock()->naming_mode = "prefix"; });
    ++checks;
  };
  // The notification is shown before the counter's lock is released.
  app_.notifier().on_show = [&] {
    EXPECT_TRUE(elsewhere([&] { return state.counter.held_by_another_thread(); }));
    ++checks;
  };
  // The plain number shows that the copy was used; the changed mode would have given the name a
  // prefix.
  EXPECT_EQ(take_screenshot(app_, state), (folder() / "7.png").string());
  // Without this count the test would pass even if neither callback ran.
  EXPECT_EQ(checks, 2);
  EXPECT_FALSE(state.counter.held_by_another_thread());
}

TEST_F(TakeScreenshotTest, WritesARealPngOfTheCapturedPixels) {
  // Makes the fake pass the picture on to the real encoder, so that there is a file for libpng to
  // read back.
  app_.image_encoder().real = platform::make_png_encoder();
  for (PixelLayout layout : {PixelLayout::kRgba, PixelLayout::kBgrx}) {
    bool bgrx = layout == PixelLayout::kBgrx;
    SCOPED_TRACE(bgrx ? "bgrx" : "rgba");
    // Unequal sides make swapped width and height visible.
    FakeFrame frame = FakeFrame::pattern(37, 23, layout);
    // Taken before the buffer grows, so the additional bytes are not expected in the file.
    std::vector<std::uint8_t> expected = testing::as_rgba(frame.pixels, bgrx);
    // A facility's buffer may be longer.
    frame.pixels.resize(frame.pixels.size() + std::size_t{4} * 37, 0x5a);
    // Only the first screen is captured, so the default one has to go before this frame is added.
    app_.screen_capture().clear_screens();
    app_.screen_capture().add_screen("screen-0", frame);
    AppState state(bgrx ? 2 : 1, settings_with());

    auto path = take_screenshot(app_, state);
    ASSERT_TRUE(path.has_value()) << path.error();
    auto decoded = testing::decode_png(*path);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->width, 37u);
    EXPECT_EQ(decoded->height, 23u);
    EXPECT_EQ(decoded->bit_depth, 8);
    // Both layouts end up with an alpha channel. For kBgrx the fourth byte carries no alpha, and
    // as_rgba expects full opacity there.
    EXPECT_EQ(decoded->color_type, PNG_COLOR_TYPE_RGBA);
    EXPECT_EQ(decoded->pixels, expected);
  }
}

}  // namespace
}  // namespace zefu_screenshot
