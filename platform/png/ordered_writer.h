#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>
#include <vector>

namespace zefu_screenshot::platform {

// Writes numbered pieces to a file in their order while later pieces are still being made: the
// thread that hands in the piece the file waits for writes it and every ready one after it.
// The pieces must stay valid until written; one file at a time.
class OrderedWriter {
 public:
  // Starts a file of `count` pieces on `fd`.
  void start(int fd, std::size_t count);
  // Piece `index` is ready (an empty span for a piece that could not be made, which stops the
  // writing: the file is then incomplete and the piece is reported as the failure).
  void ready(std::size_t index, std::span<const std::uint8_t> piece, bool failed = false);
  // After every piece was handed in: 0 when all were written, else the errno of the first
  // failed write, or -1 when a piece could not be made.
  int finish();

 private:
  std::mutex mutex_;
  int fd_ = -1;
  std::size_t next_ = 0;
  bool writing_ = false;
  int failure_ = 0;
  std::vector<std::span<const std::uint8_t>> pieces_;
  std::vector<std::uint8_t> state_;  // per piece: 0 not ready, 1 ready, 2 could not be made
};

}  // namespace zefu_screenshot::platform
