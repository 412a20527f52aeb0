#pragma once

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

#include <glib.h>

namespace zefu_screenshot::testing {

// Runs a shell command (xdotool, xrandr, ...) against the test's display; its exit status.
inline int shell(const std::string& command) {
  int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs the default GLib main context until `done` holds or the time is up; whether it held.
inline bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline)
      return false;
    if (!g_main_context_iteration(nullptr, FALSE)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  return true;
}

inline void pump_for(std::chrono::milliseconds time) {
  pump_until([] { return false; }, time);
}

}  // namespace zefu_screenshot::testing
