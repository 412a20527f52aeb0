/*
 * Reads and writes whole files, handing failures back as values or ready-made texts. A replacement
 * runs in a fixed order: resolve links, sweep stale temporaries from the target's folder, create a
 * new one there, copy the old mode, write the content, then let NewFile flush and rename.
 * Functions that open or create by path turn away a NUL first, since c_str() would cut the path
 * short.
 */
#include "base/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "base/file_descriptor.h"
#include "base/new_file.h"

namespace zefu_screenshot {
namespace {

std::string shown(const std::filesystem::path& path) {
  std::string text;
  for (char c : path.native()) {
    if (c == '\0') {
      text += "\\0";
    } else {
      text += c;
    }
  }
  return text;
}

// Where a write to `path` lands: when `path` is a symbolic link (to a link, and so on), its final
// target, which need not exist; otherwise `path` itself.
std::expected<std::filesystem::path, int> final_target(std::filesystem::path path) {
  for (int links = 0; links < 40; ++links) {  // the kernel's own limit
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0)
      return errno == ENOENT ? std::expected<std::filesystem::path, int>(path)
                             : std::unexpected(errno);
    if (!S_ISLNK(info.st_mode))
      return path;
    std::error_code error;
    std::filesystem::path text = std::filesystem::read_symlink(path, error);
    if (error)
      return std::unexpected(error.value());
    // A relative link counts from the folder that holds it: /a/b/l pointing to ../c gives
    // /a/b/../c. The ".." stays for the kernel to resolve, because b may itself be a link.
    path = text.is_absolute() ? text : path.parent_path() / text;
  }
  // Reached by a cycle such as a -> b -> a, which would otherwise never end.
  return std::unexpected(ELOOP);
}

}  // namespace

bool write_all(int fd, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR)
      continue;
    if (written <= 0) {
      if (written == 0)
        errno = EIO;
      return false;
    }
    // A write may take only part: if 4 of 10 bytes are accepted, the last 6 go round again.
    bytes = bytes.subspan(static_cast<std::size_t>(written));
  }
  return true;
}

bool write_all(int fd, std::string_view bytes) {
  return write_all(fd, {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
}

bool holds_nul(const std::filesystem::path& path) {
  return path.native().find('\0') != std::string::npos;
}

std::string nul_error(std::string_view what, const std::filesystem::path& path) {
  return std::string(what) + ": the path holds a NUL character (" + shown(path) + ")";
}

std::string file_error(std::string_view what, const std::filesystem::path& path, int error_number) {
  return std::string(what) + ": " + std::strerror(error_number) + " (" + shown(path) + ")";
}

std::optional<std::string> read_regular_file(const std::filesystem::path& path) {
  if (holds_nul(path))
    return std::nullopt;
  // Without O_NONBLOCK, opening a FIFO that has no writer would wait here, before its type can be
  // checked.
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!fd)
    return std::nullopt;
  struct stat info {};
  // Asks the open descriptor, not the path, so the file checked is the file read even if the name
  // changes hands.
  if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode))
    return std::nullopt;
  std::string content;
  // The size is only a hint for the reservation. The loop reads to the end, so a file that grows,
  // or reports size 0 as those in /proc do, is still read whole.
  content.reserve(static_cast<std::size_t>(info.st_size));
  char buffer[65536];
  for (;;) {
    ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR)
        continue;
      return std::nullopt;
    }
    if (got == 0)
      break;
    content.append(buffer, static_cast<std::size_t>(got));
  }
  return content;
}

std::expected<void, std::string> replace_file_atomically(const std::filesystem::path& path,
                                                         std::string_view content) {
  if (holds_nul(path))
    return std::unexpected(nul_error("cannot write the file", path));
  // Renaming over a link would put a plain file in its place: the link's target is replaced.
  const auto target = final_target(path);
  if (!target)
    return std::unexpected(file_error("cannot write the file", path, target.error()));
  const std::filesystem::path folder = target->parent_path();
  remove_abandoned_temporaries(folder);
  auto file = NewFile::create(folder, NewFile::Naming::kTemporaryName);
  if (!file)
    return std::unexpected(file.error());
  struct stat old {};
  // Done before the rename, so the new mode is in place when the name switches. The mask drops the
  // file type: 0100640 becomes 0640.
  if (::stat(target->c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
    // A failure (a file system without permission bits) leaves those a plain create gives.
    (void)::fchmod(file->fd(), old.st_mode & 07777);
  }
  // Returning early destroys the unpublished `file`, which unlinks the temporary and leaves the
  // target untouched.
  if (!write_all(file->fd(), content))
    return std::unexpected(file_error("cannot write the file", *target, errno));
  return file->replace(*target);
}

std::expected<void, std::string> create_folders(const std::filesystem::path& path) {
  // std::filesystem would make the folder named by the part before the NUL.
  if (holds_nul(path))
    return std::unexpected(nul_error("cannot create the folder", path));
  std::error_code error;
  std::filesystem::create_directories(path, error);
  if (error) {
    return std::unexpected("cannot create the folder: " + error.message() + " (" + path.string() +
                           ")");
  }
  return {};
}

}  // namespace zefu_screenshot
