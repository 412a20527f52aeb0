#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace zefu_screenshot {

// The whole content of a regular file (symbolic links followed); none for anything else, or on
// any error. A FIFO or device is refused rather than read, so a reader can never block on it.
std::optional<std::string> read_regular_file(const std::filesystem::path& path);

// Replaces `path` with `content` so that a reader sees either the old or the new file, never a
// part: the content goes to a temporary file in the same folder, is flushed, then renamed over.
// On failure the temporary file is removed and `path` is as it was.
std::expected<void, std::string> replace_file_atomically(const std::filesystem::path& path,
                                                         std::string_view content);

// Creates `path` and its missing parents; success when it exists as a folder already.
std::expected<void, std::string> create_folders(const std::filesystem::path& path);

// A new empty file with a unique hidden name in `folder` (".<hint>.<unique>.tmp"), for content
// that is written first and published under its real name afterwards.
std::expected<std::filesystem::path, std::string> create_temporary_file(
    const std::filesystem::path& folder, std::string_view hint);

enum class Publication { kPublished, kNameTaken };

// Gives the finished file `temporary` the name `target` unless something (a file, a folder, a
// dangling link) has that name already: nothing is ever replaced. kPublished: `temporary` is gone.
// kNameTaken or an error: `temporary` is as it was. Both must be in one folder (one file system).
std::expected<Publication, std::string> publish_without_replacing(
    const std::filesystem::path& temporary, const std::filesystem::path& target);

// The same by link() then unlink(), for file systems that refuse RENAME_NOREPLACE.
std::expected<Publication, std::string> publish_by_linking(const std::filesystem::path& temporary,
                                                           const std::filesystem::path& target);

// Writes all of `bytes` to `fd`, going on after interruptions; false with errno set on failure.
bool write_all(int fd, std::string_view bytes);

// "<what>: <system error text> (<path>)", the one form of file errors shown to users.
std::string file_error(std::string_view what, const std::filesystem::path& path, int error_number);

}  // namespace zefu_screenshot
