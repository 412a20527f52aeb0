/*
 * Puts pieces finished by several threads into a file in index order, without a thread of its own
 * for writing. State is shared under one mutex, and a caller whose piece is not next just records
 * it and returns. start must come before the first ready, and finish after the last.
 */
#include "platform/png/ordered_writer.h"

#include <cerrno>

#include "base/file_io.h"

namespace zefu_screenshot::platform {

void OrderedWriter::start(int fd, std::size_t count) {
  std::lock_guard lock(mutex_);
  fd_ = fd;
  next_ = 0;
  writing_ = false;
  failure_ = 0;
  pieces_.assign(count, {});
  state_.assign(count, 0);
}

void OrderedWriter::ready(std::size_t index, std::span<const std::uint8_t> piece, bool failed) {
  std::unique_lock lock(mutex_);
  pieces_[index] = piece;
  state_[index] = failed ? 2 : 1;
  // One writer at a time; it picks up whatever became ready while it wrote.
  if (writing_ || index != next_)
    return;
  writing_ = true;
  // If pieces 1 and 2 arrive before 0, the call for 0 writes all three.
  while (next_ < pieces_.size() && state_[next_] != 0) {
    const std::size_t current = next_++;
    // Later pieces are still counted past after a failure, so next_ reaches the end and finish
    // returns that failure.
    if (failure_ != 0)
      continue;
    if (state_[current] == 2) {
      failure_ = -1;
      continue;
    }
    const std::span<const std::uint8_t> bytes = pieces_[current];
    // Other threads can hand in pieces during the slow write, while writing_ keeps them out of
    // this loop.
    lock.unlock();
    const int result = write_all(fd_, bytes) ? 0 : errno;
    lock.lock();
    if (result != 0 && failure_ == 0)
      failure_ = result;
  }
  writing_ = false;
}

int OrderedWriter::finish() {
  std::lock_guard lock(mutex_);
  return next_ == pieces_.size() ? failure_ : -1;
}

}  // namespace zefu_screenshot::platform
