/*
 * Runs batches of numbered tasks on waiting threads. run publishes a batch under the mutex, wakes
 * the workers and works as slot 0 itself; every participant claims indices from one atomic counter
 * until they run out.
 */
#include "platform/png/task_pool.h"

#include <algorithm>
#include <system_error>

namespace zefu_screenshot::platform {

TaskPool::TaskPool(unsigned threads) {
  for (unsigned slot = 1; slot < threads; ++slot) {
    try {
      workers_.emplace_back([this, slot] { work(slot); });
    } catch (const std::system_error&) {
      break;
    }
  }
}

TaskPool::~TaskPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (std::thread& worker : workers_)
    worker.join();
}

void TaskPool::run(std::size_t count, const std::function<void(std::size_t, unsigned)>& task) {
  if (workers_.empty() || count <= 1) {
    for (std::size_t index = 0; index < count; ++index)
      task(index, 0);
    return;
  }
  {
    std::lock_guard lock(mutex_);
    task_ = &task;
    count_ = count;
    next_.store(0, std::memory_order_relaxed);
    // Three tasks on eight threads use slots 0 to 2, so busy_ starts at 2.
    taking_part_ = static_cast<unsigned>(std::min<std::size_t>(count, size()));
    busy_ = taking_part_ - 1;
    ++batch_;
  }
  wake_.notify_all();
  drain(0);
  std::unique_lock lock(mutex_);
  // Workers must have left drain before run returns: task_ points to the caller's object, and the
  // next batch resets the counter.
  finished_.wait(lock, [this] { return busy_ == 0; });
  task_ = nullptr;
}

void TaskPool::work(unsigned slot) {
  std::uint64_t seen = 0;
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [&] { return stopping_ || batch_ != seen; });
    if (stopping_)
      return;
    seen = batch_;
    if (slot >= taking_part_)
      continue;
    lock.unlock();
    drain(slot);
    lock.lock();
    if (--busy_ == 0)
      finished_.notify_one();
  }
}

void TaskPool::drain(unsigned slot) {
  for (std::size_t index = next_.fetch_add(1, std::memory_order_relaxed); index < count_;
       index = next_.fetch_add(1, std::memory_order_relaxed)) {
    (*task_)(index, slot);
  }
}

}  // namespace zefu_screenshot::platform
