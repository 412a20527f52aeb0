/*
 * Runs the builder of the application context on a pthread of its own while the caller waits. The
 * caller fills a job record on its stack, starts the worker with a pointer to it, joins, and only
 * then moves the result out. The worker catches whatever the body throws and leaves the result
 * empty, which the caller turns into a fatal exit.
 */
#include "manifest/context_thread.h"

#include <pthread.h>
#include <unistd.h>

#include <cstring>
#include <exception>
#include <optional>
#include <string>

#include "base/fatal.h"

namespace zefu_screenshot::manifest {
namespace {

// Everything crosses between the threads through this record, before the start and after the
// join; neither side touches it while the other runs.
struct ContextJob {
  EmbeddedPageAssets assets;
  const ContextThreadBody* body;
  std::optional<AppContext> result;
};

void report_on_this_thread(const char* what) {
  std::string line =
      "zefu-screenshot: thread '" + current_thread_name() + "' failed: " + what + "\n";
  (void)!write(STDERR_FILENO, line.data(), line.size());
}

// An exception that left a thread's start routine would terminate the process, so each kind is
// caught here and an empty result stands for failure.
void* run_job(void* argument) {
  auto* job = static_cast<ContextJob*>(argument);
  pthread_setname_np(pthread_self(), kContextThreadName);
  try {
    job->result.emplace((*job->body)(job->assets));
  } catch (const ContextBuildError&) {
    // The builder has written its description already.
  } catch (const std::exception& failure) {
    report_on_this_thread(failure.what());
  } catch (...) {
    report_on_this_thread("an exception that is not a std::exception");
  }
  return nullptr;
}

}  // namespace

AppContext context_thread_main(EmbeddedPageAssets assets) {
  return build_app_context(assets);
}

AppContext run_context_thread(EmbeddedPageAssets assets) {
  static const ContextThreadBody body = context_thread_main;
  return run_context_thread(assets, body);
}

AppContext run_context_thread(EmbeddedPageAssets assets, const ContextThreadBody& body) {
  // The worker holds a pointer into this stack frame, so the function must not return before the
  // join.
  ContextJob job{.assets = assets, .body = &body, .result = std::nullopt};
  pthread_attr_t attributes;
  int error = pthread_attr_init(&attributes);
  if (error == 0)
    error = pthread_attr_setstacksize(&attributes, kContextThreadStackBytes);
  pthread_t thread;
  if (error == 0)
    error = pthread_create(&thread, &attributes, run_job, &job);
  pthread_attr_destroy(&attributes);
  if (error != 0) {
    // The pthread calls return their error code instead of setting errno, hence strerror on the
    // local value.
    fatal(std::string("unable to create thread with 8MiB stack: ") + std::strerror(error));
  }
  error = pthread_join(thread, nullptr);
  if (error != 0)
    fatal(std::string("joining the context thread: ") + std::strerror(error));
  if (!job.result)
    fatal("the generated context failed during its creation");
  return std::move(*job.result);
}

}  // namespace zefu_screenshot::manifest
