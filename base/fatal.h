#pragma once

#include <string>
#include <string_view>

namespace zefu_screenshot {

// Name of the calling thread as the system knows it ("main" for the process's first thread).
std::string current_thread_name();

// Ends the process with exit code 101 after one line on standard error that names the thread.
// For conditions that cannot occur in a healthy run; nothing is cleaned up first.
[[noreturn]] void fatal(std::string_view message);

inline constexpr int kFatalExitCode = 101;

}  // namespace zefu_screenshot
