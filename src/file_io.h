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

// "<what>: <system error text> (<path>)", the one form of file errors shown to users.
std::string file_error(std::string_view what, const std::filesystem::path& path, int error_number);

}  // namespace zefu_screenshot
