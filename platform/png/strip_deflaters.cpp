/*
 * Wraps zlib and igzip behind one interface that deflates a strip in a single call. For each strip
 * a deflater starts from a fresh stream state, loads the window as a dictionary, then feeds the
 * whole input with either a sync flush or the end of the stream. Output that does not fit, or a
 * library error, gives no size, and the next strip starts afresh. Memory that is costly to set up
 * stays with the deflater, so one object must not serve two threads at once.
 */
#include "platform/png/strip_deflaters.h"

#include <algorithm>
#include <climits>
#include <new>
#include <vector>

#include <isa-l/igzip_lib.h>
#include <zlib.h>

namespace zefu_screenshot::platform {
namespace {

constexpr int kZlibWindowBits = -15;  // raw deflate, 32 KiB window
constexpr int kZlibMemoryLevel = 8;

int zlib_strategy(DeflateStrategy strategy) {
  switch (strategy) {
    case DeflateStrategy::kFiltered:
      return Z_FILTERED;
    case DeflateStrategy::kRle:
      return Z_RLE;
    case DeflateStrategy::kDefault:
      break;
  }
  return Z_DEFAULT_STRATEGY;
}

// Both libraries count bytes in 32 bits; without this check a size of 4294967296 would be cast to
// 0.
bool fits_counts(std::span<const std::uint8_t> input, std::span<std::uint8_t> out) {
  return input.size() <= UINT_MAX && out.size() <= UINT_MAX;
}

class ZlibDeflater final : public StripDeflater {
 public:
  ZlibDeflater(int level, DeflateStrategy strategy)
      : level_(std::clamp(level, 0, 9)), strategy_(zlib_strategy(strategy)) {}
  ~ZlibDeflater() override {
    if (ready_)
      deflateEnd(&stream_);
  }

  std::optional<std::size_t> deflate(std::span<const std::uint8_t> window,
                                     std::span<const std::uint8_t> input, bool last,
                                     std::span<std::uint8_t> out) override {
    if (!fits_counts(input, out) || !start())
      return std::nullopt;
    // The dictionary must go in after the reset, which forgets the previous one, and before any
    // input. Matches can then point back into bytes that this call does not output.
    if (!window.empty() &&
        deflateSetDictionary(&stream_, window.data(), static_cast<uInt>(window.size())) != Z_OK) {
      return std::nullopt;
    }
    stream_.next_in = const_cast<Bytef*>(input.data());
    stream_.avail_in = static_cast<uInt>(input.size());
    stream_.next_out = out.data();
    stream_.avail_out = static_cast<uInt>(out.size());
    // A sync flush ends the strip on a byte boundary without ending the stream.
    const int result = ::deflate(&stream_, last ? Z_FINISH : Z_SYNC_FLUSH);
    // Z_OK alone does not prove that a flush is finished: with no output space left, zlib may
    // still hold pending bytes. An exactly full buffer therefore counts as a failure, except on
    // the last strip, where Z_STREAM_END settles it.
    const bool complete = last ? result == Z_STREAM_END
                               : result == Z_OK && stream_.avail_in == 0 && stream_.avail_out > 0;
    if (!complete)
      return std::nullopt;
    return out.size() - stream_.avail_out;
  }

 private:
  bool start() {
    // A reset keeps the allocated memory, level and strategy. If the first initialisation fails,
    // ready_ stays false, so the destructor skips deflateEnd and the next strip tries again.
    if (ready_)
      return deflateReset(&stream_) == Z_OK;
    ready_ = deflateInit2(&stream_, level_, Z_DEFLATED, kZlibWindowBits, kZlibMemoryLevel,
                          strategy_) == Z_OK;
    return ready_;
  }

  const int level_;
  const int strategy_;
  z_stream stream_{};
  bool ready_ = false;
};

std::size_t level_buffer_bytes(int level) {
  switch (level) {
    case 1:
      return ISAL_DEF_LVL1_DEFAULT;
    case 2:
      return ISAL_DEF_LVL2_DEFAULT;
    case 3:
      return ISAL_DEF_LVL3_DEFAULT;
    default:
      return 0;
  }
}

class IsalDeflater final : public StripDeflater {
 public:
  explicit IsalDeflater(int level)
      : level_(std::clamp(level, ISAL_DEF_MIN_LEVEL, ISAL_DEF_MAX_LEVEL)) {}

  std::optional<std::size_t> deflate(std::span<const std::uint8_t> window,
                                     std::span<const std::uint8_t> input, bool last,
                                     std::span<std::uint8_t> out) override {
    if (!fits_counts(input, out))
      return std::nullopt;
    // Made at the first strip: its size follows from the level, which does not change.
    const std::size_t level_bytes = level_buffer_bytes(level_);
    if (!level_buffer_) {
      // The nothrow form turns a lack of memory into an empty result instead of an exception. At
      // level 0 the size is 0, yet the pointer is still not null, so the test above holds for
      // later strips.
      level_buffer_.reset(new (std::nothrow) std::uint8_t[level_bytes]);
      if (!level_buffer_)
        return std::nullopt;
    }
    // The stream is new for each strip; only the level buffer is reused. The fields are set after
    // the init call, which would overwrite them with defaults.
    isal_zstream stream;
    isal_deflate_init(&stream);
    stream.level = static_cast<std::uint32_t>(level_);
    stream.level_buf = level_buffer_.get();
    stream.level_buf_size = static_cast<std::uint32_t>(level_bytes);
    stream.gzip_flag = IGZIP_DEFLATE;
    if (!window.empty() &&
        isal_deflate_set_dict(&stream, const_cast<std::uint8_t*>(window.data()),
                              static_cast<std::uint32_t>(window.size())) != COMP_OK) {
      return std::nullopt;
    }
    stream.next_in = const_cast<std::uint8_t*>(input.data());
    stream.avail_in = static_cast<std::uint32_t>(input.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<std::uint32_t>(out.size());
    stream.end_of_stream = last ? 1 : 0;
    stream.flush = last ? NO_FLUSH : SYNC_FLUSH;
    // COMP_OK is also returned when the output fills up early, so leftover input has to be checked
    // too.
    if (isal_deflate(&stream) != COMP_OK || stream.avail_in != 0)
      return std::nullopt;
    // All input is taken and flushed once the stream waits for a new block (or has ended).
    const auto state = stream.internal_state.state;
    const bool complete = last ? state == ZSTATE_END || state == ZSTATE_TMP_END
                               : state == ZSTATE_NEW_HDR || state == ZSTATE_TMP_NEW_HDR;
    if (!complete)
      return std::nullopt;
    return out.size() - stream.avail_out;
  }

 private:
  const int level_;
  std::unique_ptr<std::uint8_t[]> level_buffer_;
};

}  // namespace

std::unique_ptr<StripDeflater> make_zlib_deflater(int level, DeflateStrategy strategy) {
  return std::make_unique<ZlibDeflater>(level, strategy);
}

std::unique_ptr<StripDeflater> make_isal_deflater(int level) {
  return std::make_unique<IsalDeflater>(level);
}

// For 1 MiB of input this gives 1048576 + 256 + 64 + 0 + 64 = 1048960 bytes; for empty input, 64.
std::size_t deflate_bound(std::size_t input_bytes) {
  // zlib's bound for stored blocks of its own size; igzip stays within the same (a stored
  // block has the same 5-byte framing), and the sync flush adds at most an empty block.
  return input_bytes + (input_bytes >> 12) + (input_bytes >> 14) + (input_bytes >> 25) + 64;
}

}  // namespace zefu_screenshot::platform
