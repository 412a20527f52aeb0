/*
 * Ends the process from whichever thread met the failure, building the whole report in memory
 * before it is written.
 */
#include "base/fatal.h"

#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>

namespace zefu_screenshot {

std::string current_thread_name() {
  // On Linux the first thread's id equals the process id, so its own name is not asked for.
  if (syscall(SYS_gettid) == getpid())
    return "main";
  char name[64] = {};
  if (pthread_getname_np(pthread_self(), name, sizeof name) != 0 || name[0] == '\0') {
    return "unnamed";
  }
  return name;
}

void fatal(std::string_view message) {
  std::string line = "zefu-screenshot: fatal error on thread '" + current_thread_name() + "': ";
  line.append(message);
  line.push_back('\n');
  // One write, so that lines from several threads cannot interleave.
  (void)!write(STDERR_FILENO, line.data(), line.size());
  _exit(kFatalExitCode);
}

}  // namespace zefu_screenshot
