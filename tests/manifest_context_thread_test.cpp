/*
 * Checks that the context is built on a separate, named thread with a large stack, and that any
 * failure there ends the process with status 101. The normal cases pass a builder that records
 * facts about its thread, or use the default one, and inspect the returned context. The failing
 * cases run in child processes, where exit status and error output are compared.
 */
#include "manifest/context_thread.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>

#include "base/sanitizers.h"

namespace zefu_screenshot::manifest {
namespace {

// A placeholder byte: the tests here look at the path and address of the file and do not ask for
// its content.
const std::uint8_t kStream[] = {0x00};
const AssetFile kFiles[] = {{"/index.html", kStream}};
const EmbeddedPageAssets kTable{kFiles, {}, {}};

// Filled in by the builder and read after the run has returned its context, so it needs no lock.
// The initial values are the failing ones, so a builder that did not run cannot pass.
struct SeenOnTheThread {
  std::size_t stack_bytes = 0;
  std::string name;
  bool on_main_thread = true;
  const AssetFile* files = nullptr;
};

// Uses most of the stack for real, so a thread with a smaller one would crash here.
[[gnu::noinline]] std::uint8_t use_stack(std::size_t bytes) {
  // Volatile keeps the compiler from dropping the writes. One write every 4096 bytes touches each
  // page of that size, 1792 of them for 7 MiB.
  auto* block = static_cast<volatile std::uint8_t*>(alloca(bytes));
  for (std::size_t i = 0; i < bytes; i += 4096)
    block[i] = static_cast<std::uint8_t>(i >> 12);
  return block[bytes / 2];
}

TEST(ContextThread, BuildsOnANamedThreadWithAnEightMiBStack) {
  SeenOnTheThread seen;
  AppContext context = run_context_thread(kTable, [&](EmbeddedPageAssets assets) {
    pthread_attr_t attributes;
    // Only attributes that were filled in may be read and destroyed. If the call fails, the size
    // stays 0 and the check below fails.
    if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
      pthread_attr_getstacksize(&attributes, &seen.stack_bytes);
      pthread_attr_destroy(&attributes);
    }
    // Linux limits thread names to 16 bytes with the terminator; "create-context" takes 15.
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    seen.name = name;
    // On Linux the thread id equals the process id on the main thread alone.
    seen.on_main_thread = syscall(SYS_gettid) == getpid();
    seen.files = assets.files.data();
    // Leaves 1 MiB of the 8 for the frames already in use.
    use_stack(std::size_t{7} * 1024 * 1024);
    return context_thread_main(assets);
  });
  EXPECT_GE(seen.stack_bytes, 8u * 1024 * 1024);
  EXPECT_EQ(seen.name, "create-context");
  EXPECT_FALSE(seen.on_main_thread);
  EXPECT_EQ(seen.files, kFiles);
  ASSERT_NE(context.asset_source, nullptr);
  EXPECT_EQ(context.asset_source->assets().files.data(), kFiles);
}

TEST(ContextThread, ReturnsTheContextTheBuilderMade) {
  AppContext context = run_context_thread(kTable);
  EXPECT_EQ(context.configuration.app.windows.at(0).label, "main");
  EXPECT_EQ(context.command_authority.allowed_commands().size(), 113u);
  ASSERT_NE(context.asset_source, nullptr);
  EXPECT_EQ(context.asset_source->assets().files.data(), kFiles);
  EXPECT_EQ(context.asset_source->files().at(0).first, "/index.html");
}

TEST(ContextThreadDeathTest, AFailingBuildEndsTheProcessWith101) {
  EXPECT_EXIT(run_context_thread(kTable,
                                 [](EmbeddedPageAssets) -> AppContext {
                                   // The lambda only throws, so it has to spell out its return
                                   // type; it would otherwise be deduced as void.
                                   throw std::runtime_error("no window definition");
                                 }),
              ::testing::ExitedWithCode(101),
              "thread 'create-context' failed: no window definition\n"
              ".*the generated context failed during its creation\n$");
}

TEST(ContextThreadDeathTest, ABuilderFailureIsReportedOnce) {
  // The builder writes its own description; the runner adds only its one line.
  EXPECT_EXIT(run_context_thread(kTable,
                                 [](EmbeddedPageAssets) -> AppContext {
                                   // This type is treated differently from the runtime_error
                                   // above: the pattern is anchored at both ends, so an extra
                                   // "thread failed" line would break the match.
                                   throw ContextBuildError("version does not parse");
                                 }),
              ::testing::ExitedWithCode(101),
              "^zefu-screenshot: fatal error on thread 'main': the generated context failed "
              "during its creation\n$");
}

TEST(ContextThreadDeathTest, AThreadThatCannotBeMadeEndsTheProcessWith101) {
#ifdef ZEFU_UNDER_ASAN
  GTEST_SKIP() << "the sanitizer's shadow memory does not live under an address-space limit";
#else
  // A fresh process, so that no stack of an earlier thread is cached for reuse.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto limit_address_space = [] {
    std::ifstream status("/proc/self/status");
    std::string line;
    std::size_t kib = 0;
    while (std::getline(status, line)) {
      // Skips the 7 characters of the label; stoul then passes over the blanks and stops before
      // the unit.
      if (line.starts_with("VmSize:"))
        kib = std::stoul(line.substr(7));
    }
    // Room for the heap, none for an 8 MiB stack.
    rlim_t bytes = (kib + 4096) * 1024;
    // The headroom is 4096 KiB, or 4 MiB, half of what the stack needs. At 20000 KiB in use the
    // limit is 24096 * 1024 = 24674304 bytes.
    rlimit limit{bytes, bytes};
    setrlimit(RLIMIT_AS, &limit);
  };
  // The limit is set inside the statement, so it applies to the child process and not to the test
  // program.
  EXPECT_EXIT(
      {
        limit_address_space();
        run_context_thread(kTable,
                           [](EmbeddedPageAssets assets) { return context_thread_main(assets); });
      },
      ::testing::ExitedWithCode(101),
      std::string("unable to create thread with 8MiB stack: ") + std::strerror(EAGAIN));
#endif
}

}  // namespace
}  // namespace zefu_screenshot::manifest
