/*
 * Drives the Guarded wrapper and the fatal exit behind it. A holder from lock() gives access to
 * the value until its scope ends, and an exception that unwinds through the holder leaves the
 * value poisoned. A later lock() on a poisoned value ends the process with code 101.
 */
#include "base/guarded.h"

#include <pthread.h>

#include <stdexcept>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "src/app_state.h"

namespace zefu_screenshot {
namespace {

TEST(GuardedTest, HolderLeavingNormallyKeepsItUsable) {
  Guarded<int> value("value", 1);
  { *value.lock() = 2; }
  // The braces above end the first holder before this thread locks again.
  EXPECT_EQ(*value.lock(), 2);
  EXPECT_FALSE(value.poisoned());
}

TEST(GuardedTest, ExceptionInsideAHolderPoisons) {
  Guarded<int> value("value", 1);
  try {
    // Declared inside the try block, so unwinding destroys the holder while the exception is still
    // in flight.
    auto lock = value.lock();
    *lock = 3;
    throw std::runtime_error("half done");
  } catch (const std::runtime_error&) {
  }
  EXPECT_TRUE(value.poisoned());
}

TEST(GuardedTest, CaughtExceptionWithinTheHolderDoesNotPoison) {
  Guarded<int> value("value", 1);
  {
    // This holder outlives the inner try block, so no exception is in flight when it is released.
    auto lock = value.lock();
    try {
      throw std::runtime_error("handled");
    } catch (const std::runtime_error&) {
    }
  }
  EXPECT_FALSE(value.poisoned());
}

TEST(GuardedTest, HoldersOnManyThreadsTakeTurns) {
  Guarded<int> value("value", 0);
  constexpr int kThreads = 8;
  constexpr int kRounds = 2000;
  std::vector<std::thread> threads;
  threads.reserve(kThreads);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&value] {
      for (int i = 0; i < kRounds; ++i) {
        auto lock = value.lock();
        // Two holders at once could both read 5 and both write 6; taking turns gives exactly 8 *
        // 2000 = 16000.
        int seen = *lock;
        std::this_thread::yield();  // a holder that is not alone would lose an update here
        *lock = seen + 1;
      }
    });
  }
  for (auto& thread : threads)
    thread.join();
  EXPECT_EQ(*value.lock(), kThreads * kRounds);
  EXPECT_FALSE(value.poisoned());
}

TEST(GuardedDeathTest, TakingAPoisonedLockEndsTheProgramWith101) {
  EXPECT_EXIT(
      {
        Guarded<int> value("counter", 1);
        try {
          auto lock = value.lock();
          throw std::runtime_error("x");
        } catch (...) {
        }
        (void)value.lock();
      },
      ::testing::ExitedWithCode(101),
      "fatal error on thread 'main': the lock of `counter` is poisoned");
}

TEST(FatalDeathTest, NamesTheThread) {
  EXPECT_EXIT(
      {
        std::thread worker([] {
          // Named from inside the thread, before fatal() builds its message.
          pthread_setname_np(pthread_self(), "worker-x");
          fatal("boom");
        });
        worker.join();
      },
      ::testing::ExitedWithCode(101), "thread 'worker-x': boom");
}

TEST(AppStateTest, MembersStartWithTheGivenValues) {
  AppState state(41, default_settings());
  EXPECT_EQ(*state.counter.lock(), 41u);
  EXPECT_EQ(*state.settings.lock(), default_settings());
}

}  // namespace
}  // namespace zefu_screenshot
