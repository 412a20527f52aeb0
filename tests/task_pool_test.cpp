#include "platform/png/task_pool.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace zefu_screenshot::platform {
namespace {

constexpr unsigned kThreads = 8;

TEST(TaskPoolTest, RunsEveryTaskOnceOnASlotOfThePool) {
  TaskPool pool(kThreads);
  ASSERT_EQ(pool.size(), kThreads);
  for (std::size_t count : {0u, 1u, 2u, kThreads - 1, kThreads, kThreads + 1, 100u}) {
    std::vector<std::atomic<int>> runs(count);
    std::atomic<bool> slot_out_of_range = false;
    pool.run(count, [&](std::size_t index, unsigned slot) {
      runs[index].fetch_add(1);
      if (slot >= pool.size())
        slot_out_of_range = true;
    });
    for (std::size_t index = 0; index < count; ++index)
      EXPECT_EQ(runs[index].load(), 1) << "task " << index << " of " << count;
    EXPECT_FALSE(slot_out_of_range) << count << " tasks";
  }
}

// Per-slot state is kept between batches: a small batch that ran on whichever threads woke
// first would in time fill every slot's state.
TEST(TaskPoolTest, ABatchSmallerThanThePoolRunsOnTheSlotsBelowItsSize) {
  TaskPool pool(kThreads);
  for (std::size_t count : {2u, 3u, kThreads - 1}) {
    std::mutex mutex;
    std::set<unsigned> slots;
    for (int batch = 0; batch < 20; ++batch) {
      pool.run(count, [&](std::size_t, unsigned slot) {
        // Long enough that every woken thread would find a task to take.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        std::lock_guard lock(mutex);
        slots.insert(slot);
      });
    }
    ASSERT_FALSE(slots.empty());
    EXPECT_LT(*slots.rbegin(), count) << count << " tasks a batch";
  }
}

}  // namespace
}  // namespace zefu_screenshot::platform
