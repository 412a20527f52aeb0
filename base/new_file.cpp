#include "base/new_file.h"

#include <fcntl.h>
#include <signal.h>  // NOLINT(modernize-deprecated-headers): kill() is POSIX's, not <csignal>'s
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>

#include "base/file_io.h"

namespace zefu_screenshot {
namespace {

// ".zefu-<pid>-<n>.tmp": short, so that it fits wherever the real name would (at most 28 bytes),
// and it tells which process made it.
constexpr std::string_view kTemporaryStart = ".zefu-";
constexpr std::string_view kTemporaryEnd = ".tmp";

std::string temporary_name(pid_t pid, unsigned sequence) {
  std::string name(kTemporaryStart);
  name.append(std::to_string(pid)).append("-").append(std::to_string(sequence));
  return name.append(kTemporaryEnd);
}

// A run of 1 to 10 ASCII digits as a number; none for anything else (a sign included).
std::optional<std::uint64_t> digits_value(std::string_view digits) {
  std::uint64_t value = 0;
  const char* end = digits.data() + digits.size();
  const auto [stop, error] = std::from_chars(digits.data(), end, value);
  if (digits.empty() || digits.size() > 10 || error != std::errc{} || stop != end)
    return std::nullopt;
  return value;
}

// The process that made a temporary file of that name; none for a name this program never makes.
std::optional<pid_t> temporary_owner(std::string_view name) {
  if (!name.starts_with(kTemporaryStart) || !name.ends_with(kTemporaryEnd))
    return std::nullopt;
  name.remove_prefix(kTemporaryStart.size());
  name.remove_suffix(kTemporaryEnd.size());
  const std::size_t dash = name.find('-');
  if (dash == std::string_view::npos || !digits_value(name.substr(dash + 1)))
    return std::nullopt;
  const auto pid = digits_value(name.substr(0, dash));
  if (!pid || *pid == 0 || *pid > INT32_MAX)
    return std::nullopt;
  return static_cast<pid_t>(*pid);
}

std::filesystem::path folder_or_here(const std::filesystem::path& folder) {
  return folder.empty() ? std::filesystem::path(".") : folder;
}

}  // namespace

std::expected<NewFile, std::string> NewFile::create(const std::filesystem::path& folder,
                                                    Naming naming) {
  const std::filesystem::path target_folder = folder_or_here(folder);
  if (holds_nul(target_folder))
    return std::unexpected(nul_error("cannot create a file", target_folder));
  if (naming == Naming::kUnnamedWherePossible) {
    FileDescriptor fd(::open(target_folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
    if (fd)
      return NewFile(std::move(fd), {});
    // File systems without unnamed files say EOPNOTSUPP; kernels before 3.11 EISDIR.
    if (errno != EOPNOTSUPP && errno != EISDIR)
      return std::unexpected(file_error("cannot create a file", target_folder, errno));
  }
  static std::atomic<unsigned> sequence{0};
  std::filesystem::path temporary;
  for (int attempt = 0; attempt < 100; ++attempt) {
    temporary = target_folder / temporary_name(::getpid(), sequence++);
    FileDescriptor fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (fd)
      return NewFile(std::move(fd), std::move(temporary));
    if (errno != EEXIST)
      break;
  }
  return std::unexpected(file_error("cannot create a file", temporary, errno));
}

NewFile::NewFile(NewFile&& other) noexcept
    : fd_(std::move(other.fd_)),
      temporary_(std::exchange(other.temporary_, {})),
      published_(other.published_) {}

NewFile::~NewFile() {
  if (!published_ && !temporary_.empty())
    (void)::unlink(temporary_.c_str());
}

std::expected<void, std::string> NewFile::close(const std::filesystem::path& target) {
  // Some file systems (NFS among them) report a failed write only here.
  if (fd_ && fd_.reset() != 0)
    return std::unexpected(file_error("cannot write the file", target, errno));
  return {};
}

std::expected<Publication, std::string> NewFile::publish_without_replacing(
    const std::filesystem::path& target) {
  if (holds_nul(target))
    return std::unexpected(nul_error("cannot save the file", target));
  if (!unnamed()) {
    if (auto closed = close(target); !closed)
      return std::unexpected(closed.error());
    auto published = zefu_screenshot::publish_without_replacing(temporary_, target);
    published_ = published && *published == Publication::kPublished;
    return published;
  }
  // linkat() refuses an existing name as RENAME_NOREPLACE does.
  const std::string self = "/proc/self/fd/" + std::to_string(fd());
  int linked = ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, target.c_str(), AT_SYMLINK_FOLLOW);
  // Without /proc mounted. AT_EMPTY_PATH comes second: most users lack the privilege it needs.
  if (linked != 0 && errno == ENOENT)
    linked = ::linkat(fd(), "", AT_FDCWD, target.c_str(), AT_EMPTY_PATH);
  if (linked == 0) {
    published_ = true;
    return Publication::kPublished;
  }
  if (errno == EEXIST)
    return Publication::kNameTaken;
  return std::unexpected(file_error("cannot save the file", target, errno));
}

std::expected<void, std::string> NewFile::replace(const std::filesystem::path& target) {
  if (unnamed())
    return std::unexpected("cannot write the file: an unnamed file cannot replace one (" +
                           target.string() + ")");
  if (::fsync(fd()) != 0)
    return std::unexpected(file_error("cannot write the file", target, errno));
  if (auto closed = close(target); !closed)
    return closed;
  if (::rename(temporary_.c_str(), target.c_str()) != 0)
    return std::unexpected(file_error("cannot write the file", target, errno));
  published_ = true;
  return {};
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

void remove_abandoned_temporaries(const std::filesystem::path& folder) {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder_or_here(folder), error)) {
    const auto owner = temporary_owner(entry.path().filename().native());
    if (!owner || *owner == ::getpid())
      continue;
    if (::kill(*owner, 0) != 0 && errno == ESRCH)
      (void)::unlink(entry.path().c_str());
  }
}

}  // namespace zefu_screenshot
