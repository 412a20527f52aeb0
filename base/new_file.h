#pragma once

#include <expected>
#include <filesystem>
#include <string>

#include "base/file_descriptor.h"

namespace zefu_screenshot {

enum class Publication { kPublished, kNameTaken };

// A file being written before it gets its real name. Until it is published it leaves nothing
// behind: an unnamed one goes with its descriptor, one under a temporary name is removed.
class NewFile {
 public:
  enum class Naming {
    // Unnamed (O_TMPFILE) where the file system allows it, else under a temporary name. Only
    // publish_without_replacing() can name it.
    kUnnamedWherePossible,
    // Always under a temporary name: needed to replace a file, and what file systems without
    // unnamed files get.
    kTemporaryName,
  };

  // A new empty file in `folder`, open for writing, that no other process has open. Its
  // permission bits are those a plain create gives (0666 less the umask).
  static std::expected<NewFile, std::string> create(const std::filesystem::path& folder,
                                                    Naming naming);

  NewFile(NewFile&& other) noexcept;
  NewFile& operator=(NewFile&&) = delete;
  ~NewFile();

  int fd() const { return fd_.get(); }
  bool unnamed() const { return temporary_.empty(); }
  // Empty for an unnamed file.
  const std::filesystem::path& temporary_path() const { return temporary_; }

  // Gives the finished file the name `target` unless something (a file, a folder, a dangling
  // link) has that name already: nothing is ever replaced. `target` must be in the folder the file
  // was made in. kNameTaken or an error: the file is as it was, and may be published elsewhere.
  std::expected<Publication, std::string> publish_without_replacing(
      const std::filesystem::path& target);

  // Flushes the file to disk and renames it over `target` in the same folder, atomically.
  std::expected<void, std::string> replace(const std::filesystem::path& target);

 private:
  NewFile(FileDescriptor fd, std::filesystem::path temporary)
      : fd_(std::move(fd)), temporary_(std::move(temporary)) {}
  std::expected<void, std::string> close(const std::filesystem::path& target);

  FileDescriptor fd_;
  std::filesystem::path temporary_;
  bool published_ = false;
};

// Gives the finished file `temporary` the name `target` unless something has that name already.
// kPublished: `temporary` is gone. kNameTaken or an error: `temporary` is as it was. Both must be
// in one folder.
std::expected<Publication, std::string> publish_without_replacing(
    const std::filesystem::path& temporary, const std::filesystem::path& target);

// The same by link() then unlink(), for file systems that refuse RENAME_NOREPLACE.
std::expected<Publication, std::string> publish_by_linking(const std::filesystem::path& temporary,
                                                           const std::filesystem::path& target);

// Removes the temporary files in `folder` that NewFile made for processes that are gone (killed
// between creating and publishing them). For folders only this program writes in.
void remove_abandoned_temporaries(const std::filesystem::path& folder);

}  // namespace zefu_screenshot
