#include "base/file_io.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "base/file_descriptor.h"

namespace zefu_screenshot {

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR)
        continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

std::string file_error(std::string_view what, const std::filesystem::path& path, int error_number) {
  return std::string(what) + ": " + std::strerror(error_number) + " (" + path.string() + ")";
}

std::optional<std::string> read_regular_file(const std::filesystem::path& path) {
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (fd.get() < 0)
    return std::nullopt;
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode))
    return std::nullopt;
  std::string content;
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

namespace {

// A process killed between creating its temporary file and renaming it leaves
// "<name>.tmp-<pid>-<n>" behind. Such a file whose process is gone is nobody's: remove it.
void remove_abandoned_temporaries(const std::filesystem::path& path) {
  const std::string prefix = path.filename().string() + ".tmp-";
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(
           path.parent_path().empty() ? "." : path.parent_path(), error)) {
    const std::string name = entry.path().filename().string();
    if (!name.starts_with(prefix))
      continue;
    std::string_view rest = std::string_view(name).substr(prefix.size());
    std::size_t dash = rest.find('-');
    if (dash == 0 || dash == std::string_view::npos)
      continue;
    pid_t pid = 0;
    for (char c : rest.substr(0, dash)) {
      if (c < '0' || c > '9' || pid > 100000000) {
        pid = 0;
        break;
      }
      pid = pid * 10 + (c - '0');
    }
    if (pid <= 0 || pid == ::getpid())
      continue;
    if (::kill(pid, 0) != 0 && errno == ESRCH)
      ::unlink(entry.path().c_str());
  }
}

}  // namespace

std::expected<void, std::string> replace_file_atomically(const std::filesystem::path& path,
                                                         std::string_view content) {
  remove_abandoned_temporaries(path);
  static std::atomic<unsigned> sequence{0};
  std::filesystem::path temporary;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temporary = path;
    temporary += ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(sequence++);
    // 0666 less the umask, as a plain create would give.
    fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST)
      break;
  }
  if (fd < 0)
    return std::unexpected(file_error("cannot create a temporary file", temporary, errno));

  FileDescriptor file(fd);
  int failure = 0;
  if (!write_all(file.get(), content)) {
    failure = errno;
  } else if (::fsync(file.get()) != 0) {
    failure = errno;
  }
  if (file.reset() != 0 && failure == 0)
    failure = errno;
  if (failure == 0 && ::rename(temporary.c_str(), path.c_str()) != 0)
    failure = errno;
  if (failure != 0) {
    ::unlink(temporary.c_str());
    return std::unexpected(file_error("cannot write the file", path, failure));
  }
  return {};
}

std::expected<std::filesystem::path, std::string> create_temporary_file(
    const std::filesystem::path& folder, std::string_view hint) {
  static std::atomic<unsigned> sequence{0};
  std::filesystem::path temporary;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = ".";
    name.append(hint).append(".").append(std::to_string(::getpid()));
    name.append("-").append(std::to_string(sequence++)).append(".tmp");
    temporary = folder / name;
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      ::close(fd);
      return temporary;
    }
    if (errno != EEXIST)
      break;
  }
  return std::unexpected(file_error("cannot create a temporary file", temporary, errno));
}

std::expected<Publication, std::string> publish_by_linking(const std::filesystem::path& temporary,
                                                           const std::filesystem::path& target) {
  if (::link(temporary.c_str(), target.c_str()) != 0) {
    if (errno == EEXIST)
      return Publication::kNameTaken;
    return std::unexpected(file_error("cannot save the file", target, errno));
  }
  // The content is published; a leftover second name would only waste a directory entry.
  (void)::unlink(temporary.c_str());
  return Publication::kPublished;
}

std::expected<Publication, std::string> publish_without_replacing(
    const std::filesystem::path& temporary, const std::filesystem::path& target) {
  if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
    return Publication::kPublished;
  }
  if (errno == EEXIST)
    return Publication::kNameTaken;
  // Older kernels and some file systems (NFS among them) know no RENAME_NOREPLACE.
  if (errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP) {
    return publish_by_linking(temporary, target);
  }
  return std::unexpected(file_error("cannot save the file", target, errno));
}

std::expected<void, std::string> create_folders(const std::filesystem::path& path) {
  std::error_code error;
  std::filesystem::create_directories(path, error);
  if (error) {
    return std::unexpected("cannot create the folder: " + error.message() + " (" + path.string() +
                           ")");
  }
  return {};
}

}  // namespace zefu_screenshot
