// settings.json and counter.txt that a user keeps elsewhere (a dotfiles repository) through
// symbolic links, and the permission bits a user gave them.
#include <sys/stat.h>

#include <functional>
#include <map>

#include <gtest/gtest.h>

#include "src/counter_file.h"
#include "src/settings_file.h"
#include "test_support.h"

namespace zefu_screenshot {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TempAppData;
using testing::write_file;

// Gives the permission bits of what the path leads to, since stat follows links. The mask drops
// the file type, which st_mode also holds.
unsigned mode_of(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 0777;
}

// Every entry under `folder`, links as "-> target", so a leftover temporary shows.
std::map<std::string, std::string> tree(const fs::path& folder) {
  std::map<std::string, std::string> found;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    // The name is worked out from the text of the paths alone. fs::relative would resolve links
    // first and could name the target instead of the link.
    const std::string name = entry.path().lexically_relative(folder).string();
    // The link test comes first because is_directory follows links and would report a link to a
    // folder as "folder". The iterator does not descend into linked folders, so a file behind such
    // a link is listed once, at its real place.
    found[name] = entry.is_symlink()     ? "-> " + fs::read_symlink(entry.path()).string()
                  : entry.is_directory() ? "folder"
                                         : "file";
  }
  return found;
}

// One data file with the call that writes it and the exact content that call must leave.
struct DataFile {
  const char* name;
  std::function<void()> write;
  std::string written;
};

std::vector<DataFile> data_files() {
  return {{kSettingsFileName, [] { write_settings_file(default_settings()); },
           settings_to_json(default_settings()).value()},
          {kCounterFileName, [] { write_counter_file(42); }, "42"}};
}

// The cases' lambdas receive the fixture by its base type, and a derived test class cannot reach
// protected members through that type. Hence the public section.
class DataFileLinksTest : public ::testing::Test {
 public:  // for the cases' arrangements
  fs::path data() const { return appdata.folder(); }
  fs::path dotfiles() const { return appdata.root() / "dotfiles"; }
  // A relative target is stored as given and is later resolved from the folder that holds the
  // link, not from the working directory.
  static void link(const fs::path& target, const fs::path& link) {
    fs::create_directories(link.parent_path());
    fs::create_symlink(target, link);
  }
  // The bits are set by chmod, which the umask does not affect, unlike the mode given when a file
  // is created.
  static void old_file(const fs::path& path, unsigned mode) {
    write_file(path, "old");
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
  }

  TempAppData appdata;
};

TEST_F(DataFileLinksTest, ALinkedFileIsReplacedAtItsTargetAndStaysALink) {
  struct Case {
    const char* what;
    std::function<void(const DataFileLinksTest&, const std::string&)> arrange;
    std::string target;                        // under the root, where the content must end up
    std::map<std::string, std::string> links;  // under the root: link -> its text, unchanged
  };
  // The data folder's name under the root, needed because the expected paths are written relative
  // to the root.
  const auto in_data = [](const std::string& name) { return "ZEFU截图/" + name; };
  for (const DataFile& file : data_files()) {
    const std::string name = file.name;
    const Case cases[] = {
        {"absolute link",
         [](const DataFileLinksTest& t, const std::string& n) {
           old_file(t.dotfiles() / n, 0600);
           link(t.dotfiles() / n, t.data() / n);
         },
         "dotfiles/" + name,
         {{in_data(name), (dotfiles() / name).string()}}},
        {"relative link",
         [](const DataFileLinksTest& t, const std::string& n) {
           old_file(t.dotfiles() / n, 0640);
           // Resolved from the data folder, this leads up to the root and then down into dotfiles.
           link("../dotfiles/" + n, t.data() / n);
         },
         "dotfiles/" + name,
         {{in_data(name), "../dotfiles/" + name}}},
        {"a link to a link",
         [](const DataFileLinksTest& t, const std::string& n) {
           old_file(t.dotfiles() / "real" / n, 0600);
           // The chain runs from the data folder to dotfiles and on to dotfiles/real. Both links
           // must survive, so a write that followed only the first would fail by replacing the
           // second.
           link("real/" + n, t.dotfiles() / n);
           link(t.dotfiles() / n, t.data() / n);
         },
         "dotfiles/real/" + name,
         {{in_data(name), (dotfiles() / name).string()}, {"dotfiles/" + name, "real/" + name}}},
        {"dangling link",
         [](const DataFileLinksTest& t, const std::string& n) {
           // Only the folder is made, so the write has to create the target itself, and there are
           // no earlier bits to compare.
           fs::create_directories(t.dotfiles());
           link(t.dotfiles() / n, t.data() / n);
         },
         "dotfiles/" + name,
         {{in_data(name), (dotfiles() / name).string()}}},
        {"the data folder is a link",
         [](const DataFileLinksTest& t, const std::string& n) {
           old_file(t.dotfiles() / n, 0600);
           // Here the file's own path holds no link; its parent folder is the link.
           link(t.dotfiles(), t.data());
         },
         "dotfiles/" + name,
         {{"ZEFU截图", dotfiles().string()}}},
        {"a plain file keeps its bits",
         [](const DataFileLinksTest& t, const std::string& n) { old_file(t.data() / n, 0600); },
         in_data(name),
         {}},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(name + ": " + c.what);
      // remove_all deletes a link itself and not what it leads to, so dotfiles needs its own call.
      fs::remove_all(data());
      fs::remove_all(dotfiles());
      c.arrange(*this, name);
      const fs::path target = appdata.root() / c.target;
      // Taken before the write, as afterwards the target exists in every case. For a dangling link
      // this is false.
      const bool existed = fs::exists(target);
      const unsigned before = existed ? mode_of(target) : 0;

      file.write();

      EXPECT_EQ(read_file(target), file.written);
      if (existed) {
        EXPECT_EQ(mode_of(target), before) << "the permission bits the file had";
      }
      const auto found = tree(appdata.root());
      for (const auto& [name_of_link, text] : c.links) {
        const bool still_a_link = fs::is_symlink(appdata.root() / name_of_link);
        EXPECT_TRUE(still_a_link) << name_of_link << " is no longer a link";
        // read_symlink throws when the path is not a link, so the guard keeps a lost link an
        // ordinary test failure.
        if (still_a_link) {
          EXPECT_EQ(fs::read_symlink(appdata.root() / name_of_link), text);
        }
      }
      // Nothing beside the target: no temporary left in either folder.
      std::size_t files = 0;
      // Links and folders carry other texts in the map, so the target alone is counted. A
      // forgotten temporary file would make it 2.
      for (const auto& [entry, kind] : found)
        files += kind == "file";
      EXPECT_EQ(files, 1u) << ::testing::PrintToString(found);
    }
  }
}

}  // namespace
}  // namespace zefu_screenshot
