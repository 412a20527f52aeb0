#include "platform/png/parallel_png_encoder.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <thread>

#include <libdeflate.h>
#include <sys/uio.h>
#include <unistd.h>

#include "base/file_io.h"

namespace zefu_screenshot::platform {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kPixelBytes = 4;
constexpr std::size_t kWindowBytes = 32768;
// More strips than threads, so that a thread that drew flat UI rows takes another strip while
// one with photo rows is still busy; but not so small that the cut-off matches cost much.
constexpr std::size_t kStripsPerThread = 4;
constexpr std::size_t kMinStripBytes = std::size_t{256} * 1024;
// Keeps every strip within zlib's 32-bit counts and a chunk's 31-bit length.
constexpr std::size_t kMaxStripBytes = std::size_t{64} * 1024 * 1024;
// kAuto searches matches in a strip that runs alone brought below 1/kFullSearchBelow.
constexpr std::size_t kFullSearchBelow = 6;
constexpr std::size_t kChunkFraming = 12;  // length, type, CRC
constexpr std::size_t kZlibHeaderBytes = 2;
constexpr std::size_t kAdlerBytes = 4;
constexpr std::uint8_t kIend[12] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xae, 0x42, 0x60, 0x82};

void put_u32(std::uint8_t* out, std::uint32_t value) {
  out[0] = static_cast<std::uint8_t>(value >> 24);
  out[1] = static_cast<std::uint8_t>(value >> 16);
  out[2] = static_cast<std::uint8_t>(value >> 8);
  out[3] = static_cast<std::uint8_t>(value);
}

// Fills in the length and the CRC of a chunk whose type and data are in place.
void close_chunk(std::uint8_t* chunk, std::size_t data_bytes) {
  put_u32(chunk, static_cast<std::uint32_t>(data_bytes));
  put_u32(chunk + 8 + data_bytes, libdeflate_crc32(0, chunk + 4, 4 + data_bytes));
}

int zlib_strategy(DeflateStrategy strategy) {
  switch (strategy) {
    case DeflateStrategy::kFiltered:
      return Z_FILTERED;
    case DeflateStrategy::kRle:
      return Z_RLE;
    case DeflateStrategy::kDefault:
    case DeflateStrategy::kAuto:
      break;
  }
  return Z_DEFAULT_STRATEGY;
}

// The two bytes that open a zlib stream: deflate with a 32 KiB window, the level hint zlib
// itself would write, and the check bits.
void put_zlib_header(std::uint8_t* out, int level, DeflateStrategy strategy) {
  const unsigned hint = strategy == DeflateStrategy::kRle || level < 2 ? 0
                        : level < 6                                    ? 1
                        : level == 6                                   ? 2
                                                                       : 3;
  const unsigned header = (0x78u << 8) | (hint << 6);
  out[0] = 0x78;
  out[1] = static_cast<std::uint8_t>((hint << 6) | (31 - header % 31));
}

unsigned default_threads(unsigned asked) {
  if (asked > 0)
    return asked;
  return std::clamp(std::thread::hardware_concurrency(), 1u,
                    ParallelPngEncoder::kDefaultMaxThreads);
}

PngFilter valid_filter(PngFilter filter) {
  return static_cast<unsigned>(filter) <= static_cast<unsigned>(PngFilter::kAdaptive)
             ? filter
             : ParallelPngEncoder::kDefaultFilter;
}

}  // namespace

bool ParallelPngEncoder::Buffer::reserve(std::size_t bytes) {
  if (bytes <= capacity)
    return true;
  data.reset(new (std::nothrow) std::uint8_t[bytes]);
  capacity = data ? bytes : 0;
  return data != nullptr;
}

ParallelPngEncoder::ParallelPngEncoder(int level, PngFilter filter, unsigned threads,
                                       DeflateStrategy strategy)
    : level_(std::clamp(level, 0, 9)),
      filter_(valid_filter(filter)),
      strategy_(strategy),
      pool_(default_threads(threads)),
      slots_(pool_.size()) {}

ParallelPngEncoder::~ParallelPngEncoder() {
  for (Slot& slot : slots_) {
    for (int pass = 0; pass < 2; ++pass) {
      if (slot.ready[pass])
        deflateEnd(&slot.streams[pass]);
    }
  }
}

std::expected<void, std::string> ParallelPngEncoder::save_png_impl(const ImageView& image,
                                                                   const OutputFile& file) {
  std::lock_guard lock(busy_);
  const auto start = Clock::now();
  if (auto encoded = encode(image); !encoded)
    return encoded;
  const auto compressed = Clock::now();
  if (auto written = write_file(file); !written)
    return written;
  times_ = StageTimes{filter_time_, compressed - start - filter_time_, Clock::now() - compressed};
  return {};
}

std::expected<void, std::string> ParallelPngEncoder::encode(const ImageView& image) {
  const auto start = Clock::now();
  const std::uint64_t width = image.width;
  const std::uint64_t height = image.height;
  row_bytes_ = 1 + width * kPixelBytes;
  if (row_bytes_ > kMaxStripBytes || height > 0x7fffffffu) {
    return std::unexpected("image too large to encode (" + std::to_string(width) + "x" +
                           std::to_string(height) + ")");
  }

  const std::size_t wanted = std::size_t{pool_.size()} * kStripsPerThread;
  std::size_t rows_per_strip = (height + wanted - 1) / wanted;
  rows_per_strip = std::max(rows_per_strip, (kMinStripBytes + row_bytes_ - 1) / row_bytes_);
  rows_per_strip = std::min(rows_per_strip, kMaxStripBytes / row_bytes_);
  strip_count_ = (height + rows_per_strip - 1) / rows_per_strip;
  if (strips_.size() < strip_count_)
    strips_.resize(strip_count_);

  bool allocated = filtered_.reserve(height * row_bytes_);
  for (Slot& slot : slots_)
    allocated = allocated && slot.rows.reserve(2 * width * kPixelBytes + row_bytes_);
  for (std::size_t index = 0; index < strip_count_; ++index) {
    Strip& strip = strips_[index];
    strip.first_row = index * rows_per_strip;
    strip.rows = std::min<std::size_t>(rows_per_strip, height - strip.first_row);
    strip.failed = false;
  }
  if (!allocated)
    return std::unexpected("not enough memory to encode the image");

  pool_.run(strip_count_, [&](std::size_t index, unsigned slot) {
    filter_strip(image, strips_[index], slots_[slot]);
  });
  adler_ = strips_[0].adler;
  for (std::size_t index = 1; index < strip_count_; ++index) {
    const Strip& strip = strips_[index];
    adler_ = static_cast<std::uint32_t>(
        adler32_combine(adler_, strip.adler, static_cast<z_off_t>(strip.rows * row_bytes_)));
  }
  filter_time_ = Clock::now() - start;

  pool_.run(strip_count_,
            [&](std::size_t index, unsigned slot) { compress_strip(index, slots_[slot]); });
  for (std::size_t index = 0; index < strip_count_; ++index) {
    if (strips_[index].failed)
      return std::unexpected("PNG compression failed");
  }

  std::memcpy(head_, "\x89PNG\r\n\x1a\n", 8);
  std::uint8_t* ihdr = head_ + 8;
  std::memcpy(ihdr + 4, "IHDR", 4);
  put_u32(ihdr + 8, image.width);
  put_u32(ihdr + 12, image.height);
  ihdr[16] = 8;  // bits per sample
  ihdr[17] = 6;  // RGBA
  ihdr[18] = 0;  // deflate
  ihdr[19] = 0;  // the five row filters
  ihdr[20] = 0;  // not interlaced
  close_chunk(ihdr, 13);
  return {};
}

void ParallelPngEncoder::filter_strip(const ImageView& image, Strip& strip, Slot& slot) {
  const std::size_t rgba_bytes = std::size_t{image.width} * kPixelBytes;
  const std::uint8_t* pixels = image.pixels.data();
  std::uint8_t* current = slot.rows.data.get();
  std::uint8_t* above = current + rgba_bytes;
  std::uint8_t* scratch = above + rgba_bytes;
  // RGBA rows are filtered where they lie; other layouts go through the two row buffers.
  auto rgba_row = [&](std::size_t row, std::uint8_t* buffer) -> const std::uint8_t* {
    const std::uint8_t* source = pixels + row * rgba_bytes;
    if (image.layout == PixelLayout::kRgba)
      return source;
    to_rgba_row(source, image.layout, image.width, buffer);
    return buffer;
  };

  const std::uint8_t* prior = strip.first_row > 0 ? rgba_row(strip.first_row - 1, above) : nullptr;
  std::uint8_t* out = filtered_.data.get() + strip.first_row * row_bytes_;
  for (std::size_t row = strip.first_row; row < strip.first_row + strip.rows; ++row) {
    const std::uint8_t* here = rgba_row(row, current);
    filter_row(filter_, here, prior, rgba_bytes, out, scratch);
    out += row_bytes_;
    prior = here;
    std::swap(current, above);
  }
  strip.adler = libdeflate_adler32(1, filtered_.data.get() + strip.first_row * row_bytes_,
                                   strip.rows * row_bytes_);
}

std::optional<std::size_t> ParallelPngEncoder::deflate_strip(Slot& slot, int pass,
                                                             const Strip& strip, bool last,
                                                             std::uint8_t* out,
                                                             std::size_t capacity) {
  z_stream& stream = slot.streams[pass];
  if (!slot.ready[pass]) {
    const DeflateStrategy strategy = pass == 1 ? DeflateStrategy::kDefault
                                     : strategy_ == DeflateStrategy::kAuto ? DeflateStrategy::kRle
                                                                           : strategy_;
    if (deflateInit2(&stream, level_, Z_DEFLATED, -15, 8, zlib_strategy(strategy)) != Z_OK) {
      return std::nullopt;
    }
    slot.ready[pass] = true;
  } else if (deflateReset(&stream) != Z_OK) {
    return std::nullopt;
  }
  std::uint8_t* input = filtered_.data.get() + strip.first_row * row_bytes_;
  const std::size_t input_bytes = strip.rows * row_bytes_;
  // The strip's matches may reach back into the rows before it, as they would in one stream.
  const std::size_t window = std::min(kWindowBytes, strip.first_row * row_bytes_);
  if (window > 0 &&
      deflateSetDictionary(&stream, input - window, static_cast<uInt>(window)) != Z_OK) {
    return std::nullopt;
  }
  stream.next_in = input;
  stream.avail_in = static_cast<uInt>(input_bytes);
  stream.next_out = out;
  stream.avail_out = static_cast<uInt>(capacity);
  // A sync flush ends the strip on a byte boundary without ending the stream.
  const int result = deflate(&stream, last ? Z_FINISH : Z_SYNC_FLUSH);
  const bool complete = last ? result == Z_STREAM_END
                             : result == Z_OK && stream.avail_in == 0 && stream.avail_out > 0;
  if (!complete)
    return std::nullopt;
  return capacity - stream.avail_out;
}

void ParallelPngEncoder::compress_strip(std::size_t index, Slot& slot) {
  Strip& strip = strips_[index];
  const bool first = index == 0;
  const bool last = index + 1 == strip_count_;
  const std::size_t input_bytes = strip.rows * row_bytes_;
  // A bound for either pass; deflateBound cannot be asked before a stream exists.
  const std::size_t bound = compressBound(static_cast<uLong>(input_bytes)) + 64;
  if (!strip.chunk.reserve(kChunkFraming + kZlibHeaderBytes + bound + kAdlerBytes)) {
    strip.failed = true;
    return;
  }
  std::uint8_t* chunk = strip.chunk.data.get();
  std::memcpy(chunk + 4, "IDAT", 4);  // NOLINT(bugprone-not-null-terminated-result): a chunk type
  std::uint8_t* data = chunk + 8;
  std::size_t data_bytes = 0;
  if (first) {
    put_zlib_header(data, level_, strategy_);
    data_bytes += kZlibHeaderBytes;
  }

  std::optional<std::size_t> deflated =
      deflate_strip(slot, 0, strip, last, data + data_bytes, bound);
  if (!deflated) {
    strip.failed = true;
    return;
  }
  // Runs alone leave the repeats of text and drawn shapes on the table. A strip that runs alone
  // already shrank below a sixth is such content, and there the full match search pays and is
  // quick; photos stay with the runs, where it costs most and gains least.
  if (strategy_ == DeflateStrategy::kAuto && *deflated * kFullSearchBelow < input_bytes) {
    if (!slot.spare.reserve(bound)) {
      strip.failed = true;
      return;
    }
    const std::optional<std::size_t> searched =
        deflate_strip(slot, 1, strip, last, slot.spare.data.get(), bound);
    if (!searched) {
      strip.failed = true;
      return;
    }
    if (*searched < *deflated) {
      std::memcpy(data + data_bytes, slot.spare.data.get(), *searched);
      deflated = searched;
    }
  }
  data_bytes += *deflated;
  if (last) {
    put_u32(data + data_bytes, adler_);
    data_bytes += kAdlerBytes;
  }
  close_chunk(chunk, data_bytes);
  strip.chunk_size = kChunkFraming + data_bytes;
}

std::expected<void, std::string> ParallelPngEncoder::write_file(const OutputFile& file) {
  std::vector<iovec> pieces;
  pieces.reserve(strip_count_ + 2);
  pieces.push_back({head_, sizeof head_});
  for (std::size_t index = 0; index < strip_count_; ++index) {
    pieces.push_back({strips_[index].chunk.data.get(), strips_[index].chunk_size});
  }
  pieces.push_back({const_cast<std::uint8_t*>(kIend), sizeof kIend});

  const int fd = file.fd;
  iovec* next = pieces.data();
  std::size_t left = pieces.size();
  int failure = 0;
  while (left > 0) {
    const ssize_t written =
        ::writev(fd, next, static_cast<int>(std::min<std::size_t>(left, IOV_MAX)));
    if (written < 0 && errno == EINTR)
      continue;
    if (written <= 0) {
      failure = written < 0 ? errno : EIO;
      break;
    }
    auto done = static_cast<std::size_t>(written);
    while (left > 0 && done >= next->iov_len) {
      done -= next->iov_len;
      ++next;
      --left;
    }
    if (left > 0) {
      next->iov_base = static_cast<std::uint8_t*>(next->iov_base) + done;
      next->iov_len -= done;
    }
  }
  if (failure != 0)
    return std::unexpected(file_error("cannot write the PNG file", file.name, failure));
  return {};
}

}  // namespace zefu_screenshot::platform
