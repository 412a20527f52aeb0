#pragma once

#include <exception>
#include <mutex>
#include <string>
#include <utility>

#include "base/fatal.h"

namespace zefu_screenshot {

// A value behind its own mutex. A holder that leaves by an exception poisons it: the value may be
// half changed, so every later attempt to take the lock ends the program instead of reading it.
template <class T>
class Guarded {
 public:
  class Lock {
   public:
    T& operator*() const { return owner_->value_; }
    T* operator->() const { return &owner_->value_; }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;
    ~Lock() {
      if (std::uncaught_exceptions() > exceptions_on_entry_)
        owner_->poisoned_ = true;
      owner_->mutex_.unlock();
    }

   private:
    friend class Guarded;
    explicit Lock(Guarded* owner)
        : owner_(owner), exceptions_on_entry_(std::uncaught_exceptions()) {}
    Guarded* owner_;
    int exceptions_on_entry_;
  };

  Guarded(std::string name, T value) : name_(std::move(name)), value_(std::move(value)) {}
  Guarded(const Guarded&) = delete;
  Guarded& operator=(const Guarded&) = delete;

  [[nodiscard]] Lock lock() {
    mutex_.lock();
    if (poisoned_) {
      mutex_.unlock();
      fatal("the lock of `" + name_ + "` is poisoned: an earlier holder failed while holding it");
    }
    return Lock(this);
  }

  // Whether another thread holds the lock right now; for checking the order in which locks are
  // taken. Never call it while holding the lock oneself.
  bool held_by_another_thread() {
    if (!mutex_.try_lock())
      return true;
    mutex_.unlock();
    return false;
  }

  bool poisoned() {
    std::lock_guard guard(mutex_);
    return poisoned_;
  }

 private:
  std::string name_;
  std::mutex mutex_;
  bool poisoned_ = false;
  T value_;
};

}  // namespace zefu_screenshot
