#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace zefu_screenshot::platform {

// A fixed set of threads that run batches of numbered tasks; the thread that runs a batch takes
// part in it. The threads live as long as the pool, so a batch costs a wake-up, not a start.
class TaskPool {
 public:
  // Asks for `threads` threads in all, the caller's included. Threads the system refuses are
  // done without: the pool then runs on fewer.
  explicit TaskPool(unsigned threads);
  ~TaskPool();
  TaskPool(const TaskPool&) = delete;
  TaskPool& operator=(const TaskPool&) = delete;

  // Threads that take part in a batch, the caller's included (at least 1).
  unsigned size() const { return static_cast<unsigned>(workers_.size()) + 1; }

  // Calls task(index, slot) once for every index below `count` and returns when all have
  // returned. `slot` (below size()) names the running thread, so that tasks can keep state per
  // thread; a batch of fewer tasks than threads runs on the slots below `count` only, so that
  // state is kept for as many threads as a batch can use, whichever threads wake first. One
  // batch at a time; tasks must not throw.
  void run(std::size_t count, const std::function<void(std::size_t, unsigned)>& task);

 private:
  void work(unsigned slot);
  void drain(unsigned slot);

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable finished_;
  std::uint64_t batch_ = 0;
  unsigned busy_ = 0;
  unsigned taking_part_ = 0;  // slots below this one run the batch
  bool stopping_ = false;
  const std::function<void(std::size_t, unsigned)>* task_ = nullptr;
  std::size_t count_ = 0;
  std::atomic<std::size_t> next_{0};
  std::vector<std::thread> workers_;
};

}  // namespace zefu_screenshot::platform
