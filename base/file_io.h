#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zefu_screenshot {

// The whole content of a regular file (symbolic links followed); none for anything else, or on
// any error. A FIFO or device is refused rather than read, so a reader can never block on it.
std::optional<std::string> read_regular_file(const std::filesystem::path& path);

// Replaces `path` with `content` so that a reader sees either the old or the new file, never a
// part: the content goes to a temporary file in the same folder, is flushed, then renamed over.
// When `path` is a symbolic link (a dangling one too), the link stays and its final target is
// replaced, in the target's own folder. The new file keeps the old one's permission bits. On
// failure the temporary file is removed and `path` is as it was.
std::expected<void, std::string> replace_file_atomically(const std::filesystem::path& path,
                                                         std::string_view content);

// Creates `path` and its missing parents; success when it exists as a folder already.
std::expected<void, std::string> create_folders(const std::filesystem::path& path);

// Writes all of `bytes` to `fd`, going on after interruptions; false with errno set on failure
// (EIO when the system writes nothing and gives no reason).
bool write_all(int fd, std::span<const std::uint8_t> bytes);
bool write_all(int fd, std::string_view bytes);

// True when `path` holds a NUL character: the system would take only the part before it. The
// functions here refuse such a path rather than act on another one.
bool holds_nul(const std::filesystem::path& path);

// "<what>: the path holds a NUL character (<path>)".
std::string nul_error(std::string_view what, const std::filesystem::path& path);

// "<what>: <system error text> (<path>)", the one form of file errors shown to users. A NUL in
// the path shows as "\0".
std::string file_error(std::string_view what, const std::filesystem::path& path, int error_number);

}  // namespace zefu_screenshot
