#include "platform/png/parallel_png_encoder.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <libdeflate.h>
#include <unistd.h>
#include <zlib.h>

#include "base/file_io.h"

// The program's way, chosen on the bench's corpus of screens (bench/corpus.py) by its worst
// kind: no single zlib setting stays within a tenth of libpng's level 6 on all of them. Runs
// alone (Z_RLE) over adaptively filtered rows is the best deflate for grain, gradients and
// photos, whose short chance matches cost more than they save; zlib's full search (level 4)
// over Up-filtered rows is the best for text and drawn shapes, whose matches lie a row or a
// glyph away. So each strip is deflated with runs alone first; igzip, five times faster than
// zlib, then tells whether matches pay on the strip at all: only where its greedy matcher beats
// the runs, or where the runs alone left little (flat UI with text), is the full search run, and
// the smallest of the outputs is kept. The full search, the slowest of the three, is so skipped
// where it would lose.
//
// Strips are deflated apart, yet a strip's matches reach into the 32 KiB before it, which must
// be the bytes the decoder will have seen whichever way the previous strip was kept: so the
// rows that make up that window (a strip's tail) are Up-filtered in every way.

namespace zefu_screenshot::platform {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kPixelBytes = 4;
constexpr std::size_t kWindowBytes = 32768;
// More strips than threads, so that a thread that drew flat UI rows takes another strip while
// one with photo rows is still busy; but not so small that the cut-off matches cost much.
constexpr std::size_t kStripsPerThread = 4;
constexpr std::size_t kMinStripBytes = std::size_t{256} * 1024;
// Keeps every strip within the libraries' 32-bit counts and a chunk's 31-bit length.
constexpr std::size_t kMaxStripBytes = std::size_t{64} * 1024 * 1024;
constexpr std::size_t kChunkFraming = 12;  // length, type, CRC
constexpr std::size_t kChunkData = 8;      // where the data starts: after length and type
constexpr std::size_t kZlibHeaderBytes = 2;
constexpr int kMatchesLevel = 4;
constexpr int kFastLevel = 1;
// A strip that runs alone shrank below 1/kRunsLeftLittle gets the full search as well.
constexpr std::size_t kRunsLeftLittle = 8;
constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
constexpr std::uint8_t kIhdr[4] = {'I', 'H', 'D', 'R'};
constexpr std::uint8_t kIdat[4] = {'I', 'D', 'A', 'T'};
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
  put_u32(chunk + kChunkData + data_bytes, libdeflate_crc32(0, chunk + 4, 4 + data_bytes));
}

// The two bytes that open a zlib stream: deflate with a 32 KiB window, a level hint (0 fastest
// to 3 smallest) and the check bits.
void put_zlib_header(std::uint8_t* out, unsigned hint) {
  const unsigned header = (0x78u << 8) | (hint << 6);
  out[0] = 0x78;
  out[1] = static_cast<std::uint8_t>((hint << 6) | (31 - header % 31));
}

unsigned level_hint(const std::optional<PngMethod>& method) {
  if (!method)
    return 1;
  if (method->engine == DeflateEngine::kIsal || method->strategy == DeflateStrategy::kRle)
    return 0;
  return method->level < 2 ? 0 : method->level < 6 ? 1 : method->level == 6 ? 2 : 3;
}

unsigned default_threads(unsigned asked) {
  if (asked > 0)
    return asked;
  return std::clamp(std::thread::hardware_concurrency(), 1u,
                    ParallelPngEncoder::kDefaultMaxThreads);
}

std::optional<PngMethod> valid_method(std::optional<PngMethod> method) {
  if (method && static_cast<unsigned>(method->filter) > static_cast<unsigned>(PngFilter::kAdaptive))
    method->filter = PngFilter::kAdaptive;
  return method;
}

}  // namespace

bool ParallelPngEncoder::Buffer::reserve(std::size_t bytes) {
  if (bytes <= capacity)
    return true;
  data.reset(new (std::nothrow) std::uint8_t[bytes]);
  capacity = data ? bytes : 0;
  return data != nullptr;
}

ParallelPngEncoder::ParallelPngEncoder(unsigned threads)
    : ParallelPngEncoder(std::nullopt, threads) {}

ParallelPngEncoder::ParallelPngEncoder(const PngMethod& method, unsigned threads)
    : ParallelPngEncoder(std::optional<PngMethod>(method), threads) {}

ParallelPngEncoder::ParallelPngEncoder(std::optional<PngMethod> method, unsigned threads)
    : method_(valid_method(method)), pool_(default_threads(threads)), slots_(pool_.size()) {
  for (Slot& slot : slots_) {
    if (method_) {
      slot.fixed = method_->engine == DeflateEngine::kIsal
                       ? make_isal_deflater(method_->level)
                       : make_zlib_deflater(method_->level, method_->strategy);
    } else {
      slot.runs = make_zlib_deflater(kMatchesLevel, DeflateStrategy::kRle);
      slot.fast = make_isal_deflater(kFastLevel);
      slot.matches = make_zlib_deflater(kMatchesLevel, DeflateStrategy::kDefault);
    }
  }
}

ParallelPngEncoder::~ParallelPngEncoder() {
  wait_until_ready();
}

void ParallelPngEncoder::wait_until_ready() {
  std::lock_guard lock(warming_mutex_);
  if (warming_.joinable())
    warming_.join();
}

void ParallelPngEncoder::prepare_impl(std::uint32_t width, std::uint32_t height) {
  std::lock_guard lock(warming_mutex_);
  if (warming_.joinable())
    warming_.join();
  try {
    warming_ = std::thread([this, width, height] { warm_up(width, height); });
  } catch (const std::system_error&) {
    // Without the thread the first save does the same work itself.
  }
}

void ParallelPngEncoder::warm_up(std::uint32_t width, std::uint32_t height) {
  std::lock_guard lock(busy_);
  const std::size_t bytes = std::size_t{width} * height * kPixelBytes;
  const std::unique_ptr<std::uint8_t[]> pixels(new (std::nothrow) std::uint8_t[bytes]);
  if (!pixels)
    return;
  // Grain in the upper half and flat rows with a few edges below, so that every way a strip
  // can be deflated runs once.
  std::uint32_t noise = 1;
  const std::size_t half = bytes / 2;
  for (std::size_t i = 0; i < half; ++i) {
    noise = noise * 1103515245u + 12345u;
    pixels[i] = static_cast<std::uint8_t>(128 + ((noise >> 16) & 7));
  }
  for (std::size_t i = half; i < bytes; ++i)
    pixels[i] = (i / 4) % 97 < 3 ? 0x20 : 0xf0;
  const ImageView image{width, height, PixelLayout::kBgrx, {pixels.get(), bytes}};
  if (!check(image))
    return;
  const int fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (fd < 0)
    return;
  (void)write_png(image, {fd, "/dev/null"});
  ::close(fd);
}

ParallelPngEncoder::Choices ParallelPngEncoder::last_choices() const {
  Choices choices;
  for (std::size_t index = 0; index < strip_count_; ++index) {
    switch (strips_[index].kept) {
      case Kept::kRuns:
        ++choices.runs;
        break;
      case Kept::kFast:
        ++choices.fast;
        break;
      case Kept::kMatches:
        ++choices.matches;
        break;
      case Kept::kFixed:
        ++choices.fixed;
        break;
      case Kept::kNone:
        break;
    }
  }
  return choices;
}

std::expected<void, std::string> ParallelPngEncoder::check(const ImageView& image) {
  const std::uint64_t width = image.width;
  const std::uint64_t height = image.height;
  // Empty images and short pixel data are refused before this is called.
  if (1 + width * kPixelBytes > kMaxStripBytes || height > 0x7fffffffu) {
    return std::unexpected("image too large to encode (" + std::to_string(width) + "x" +
                           std::to_string(height) + ")");
  }
  return {};
}

void ParallelPngEncoder::plan(const ImageView& image) {
  const std::size_t height = image.height;
  row_bytes_ = 1 + std::size_t{image.width} * kPixelBytes;
  tail_rows_ = (kWindowBytes + row_bytes_ - 1) / row_bytes_;
  const std::size_t wanted = std::size_t{pool_.size()} * kStripsPerThread;
  std::size_t rows_per_strip = (height + wanted - 1) / wanted;
  // At least the window: a strip's matches then reach into the one before it only.
  rows_per_strip = std::max(rows_per_strip, (kMinStripBytes + row_bytes_ - 1) / row_bytes_);
  rows_per_strip = std::min(rows_per_strip, kMaxStripBytes / row_bytes_);
  strip_count_ = (height + rows_per_strip - 1) / rows_per_strip;
  if (strips_.size() < strip_count_)
    strips_.resize(strip_count_);
  for (std::size_t index = 0; index < strip_count_; ++index) {
    Strip& strip = strips_[index];
    strip.first_row = index * rows_per_strip;
    strip.rows = std::min(rows_per_strip, height - strip.first_row);
    strip.kept = Kept::kNone;
    strip.out_of_memory = false;
  }
}

std::expected<void, std::string> ParallelPngEncoder::save_png_impl(const ImageView& image,
                                                                   const OutputFile& file) {
  // Even when the getting ready has not reached its lock yet.
  wait_until_ready();
  std::lock_guard lock(busy_);
  if (auto checked = check(image); !checked)
    return checked;
  return write_png(image, file);
}

std::expected<void, std::string> ParallelPngEncoder::write_png(const ImageView& image,
                                                               const OutputFile& file) {
  const int fd = file.fd;
  plan(image);
  std::uint8_t head[8 + 25];
  std::memcpy(head, kSignature, sizeof kSignature);
  std::uint8_t* ihdr = head + 8;
  std::memcpy(ihdr + 4, kIhdr, sizeof kIhdr);
  put_u32(ihdr + 8, image.width);
  put_u32(ihdr + 12, image.height);
  ihdr[16] = 8;  // bits per sample
  ihdr[17] = 6;  // RGBA
  ihdr[18] = 0;  // deflate
  ihdr[19] = 0;  // the five row filters
  ihdr[20] = 0;  // not interlaced
  close_chunk(ihdr, 13);

  auto fail = [&](const std::string& what, int error) -> std::expected<void, std::string> {
    return std::unexpected(error > 0 ? file_error(what, file.name, error) : what);
  };
  if (!write_all(fd, head))
    return fail("cannot write the PNG file", errno);

  const auto start = Clock::now();
  writer_.start(fd, strip_count_);
  pool_.run(strip_count_,
            [&](std::size_t index, unsigned slot) { encode_strip(image, index, slots_[slot]); });
  const auto encoded = Clock::now();
  if (const int error = writer_.finish(); error != 0) {
    if (error < 0) {
      bool memory = false;
      for (std::size_t index = 0; index < strip_count_; ++index)
        memory = memory || strips_[index].out_of_memory;
      return fail(memory ? "not enough memory to encode the image" : "PNG compression failed", 0);
    }
    return fail("cannot write the PNG file", error);
  }

  // The stream's checksum, known once every strip is: its own chunk, then the end.
  std::uint32_t adler = strips_[0].adler;
  for (std::size_t index = 1; index < strip_count_; ++index) {
    const Strip& strip = strips_[index];
    adler = static_cast<std::uint32_t>(
        adler32_combine(adler, strip.adler, static_cast<z_off_t>(strip.rows * row_bytes_)));
  }
  std::uint8_t tail[kChunkFraming + 4 + sizeof kIend];
  std::memcpy(tail + 4, kIdat, sizeof kIdat);
  put_u32(tail + kChunkData, adler);
  close_chunk(tail, 4);
  std::memcpy(tail + kChunkFraming + 4, kIend, sizeof kIend);
  if (!write_all(fd, tail))
    return fail("cannot write the PNG file", errno);
  times_ = StageTimes{encoded - start, Clock::now() - encoded};
  return {};
}

void ParallelPngEncoder::encode_strip(const ImageView& image, std::size_t index, Slot& slot) {
  Strip& strip = strips_[index];
  const bool last = index + 1 == strip_count_;
  const bool made = filter_strip(image, strip, !last, slot) && deflate_strip(index, slot);
  if (!made)
    strip.kept = Kept::kNone;
  writer_.ready(index, {strip.chunk.data.get(), made ? strip.chunk_size : 0}, !made);
}

bool ParallelPngEncoder::filter_strip(const ImageView& image, Strip& strip, bool has_tail,
                                      Slot& slot) {
  const std::size_t rgba_bytes = std::size_t{image.width} * kPixelBytes;
  const std::size_t window_rows = std::min(tail_rows_, strip.first_row);
  const std::size_t tail = has_tail ? std::min(strip.rows, tail_rows_) : 0;
  if (!slot.rgba.reserve(2 * rgba_bytes + row_bytes_) ||
      !slot.stream.reserve((window_rows + strip.rows) * row_bytes_) ||
      (!method_ && !slot.adaptive.reserve(strip.rows * row_bytes_))) {
    strip.out_of_memory = true;
    return false;
  }
  const PngFilter stream_filter = method_ ? method_->filter : PngFilter::kUp;
  const std::uint8_t* pixels = image.pixels.data();
  std::uint8_t* current = slot.rgba.data.get();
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

  const std::size_t first = strip.first_row - window_rows;
  const std::uint8_t* prior = first > 0 ? rgba_row(first - 1, above) : nullptr;
  std::uint8_t* stream_out = slot.stream.data.get();
  std::uint8_t* adaptive_out = slot.adaptive.data.get();
  for (std::size_t row = first; row < strip.first_row + strip.rows; ++row) {
    const std::uint8_t* here = rgba_row(row, current);
    filter_row(stream_filter, here, prior, rgba_bytes, stream_out, scratch);
    if (!method_ && row >= strip.first_row) {
      if (row < strip.first_row + strip.rows - tail)
        filter_row(PngFilter::kAdaptive, here, prior, rgba_bytes, adaptive_out, scratch);
      else
        std::memcpy(adaptive_out, stream_out, row_bytes_);
      adaptive_out += row_bytes_;
    }
    stream_out += row_bytes_;
    prior = here;
    std::swap(current, above);
  }
  return true;
}

bool ParallelPngEncoder::deflate_strip(std::size_t index, Slot& slot) {
  Strip& strip = strips_[index];
  const bool first = index == 0;
  const bool last = index + 1 == strip_count_;
  const std::size_t input_bytes = strip.rows * row_bytes_;
  const std::size_t bound = deflate_bound(input_bytes);
  const std::size_t offset = kChunkData + (first ? kZlibHeaderBytes : 0);
  const std::size_t capacity = offset + bound + 4;
  if (!strip.chunk.reserve(capacity)) {
    strip.out_of_memory = true;
    return false;
  }

  const std::size_t window_rows = std::min(tail_rows_, strip.first_row);
  const std::uint8_t* stream_rows = slot.stream.data.get() + window_rows * row_bytes_;
  const std::size_t window_bytes = std::min(kWindowBytes, window_rows * row_bytes_);
  const std::span<const std::uint8_t> window(stream_rows - window_bytes, window_bytes);
  const std::span<const std::uint8_t> stream_input(stream_rows, input_bytes);
  auto out = [&](Buffer& buffer, std::size_t bytes) {
    return std::span<std::uint8_t>(buffer.data.get() + offset, bytes);
  };

  std::optional<std::size_t> kept;
  const std::uint8_t* kept_rows = stream_rows;
  if (method_) {
    kept = slot.fixed->deflate(window, stream_input, last, out(strip.chunk, bound));
    strip.kept = Kept::kFixed;
  } else {
    const std::span<const std::uint8_t> adaptive_input(slot.adaptive.data.get(), input_bytes);
    kept = slot.runs->deflate(window, adaptive_input, last, out(strip.chunk, bound));
    if (!kept)
      return false;
    strip.kept = Kept::kRuns;
    kept_rows = adaptive_input.data();
    // What a way writes into when it loses is free for the next one.
    if (!slot.spare.reserve(capacity)) {
      strip.out_of_memory = true;
      return false;
    }
    // Each later way gets only the room that would make it the smallest: a way that needs
    // more has lost, and stops as soon as it runs out.
    const std::optional<std::size_t> fast =
        slot.fast->deflate(window, stream_input, last, out(slot.spare, *kept));
    if (fast && *fast < *kept) {
      std::swap(strip.chunk, slot.spare);
      kept = fast;
      strip.kept = Kept::kFast;
      kept_rows = stream_rows;
    }
    // The full search where matches pay, and where runs alone left little: there it wins most
    // often (flat UI with text, which igzip's greedy matches do badly) and costs least.
    if (strip.kept == Kept::kFast || *kept * kRunsLeftLittle < input_bytes) {
      const std::optional<std::size_t> matches =
          slot.matches->deflate(window, stream_input, last, out(slot.spare, *kept));
      if (matches) {
        std::swap(strip.chunk, slot.spare);
        kept = matches;
        strip.kept = Kept::kMatches;
        kept_rows = stream_rows;
      }
    }
  }
  if (!kept)
    return false;

  std::uint8_t* chunk = strip.chunk.data.get();
  std::memcpy(chunk + 4, kIdat, sizeof kIdat);
  if (first)
    put_zlib_header(chunk + kChunkData, level_hint(method_));
  strip.adler = libdeflate_adler32(1, kept_rows, input_bytes);
  const std::size_t data_bytes = offset - kChunkData + *kept;
  close_chunk(chunk, data_bytes);
  strip.chunk_size = kChunkFraming + data_bytes;
  return true;
}

}  // namespace zefu_screenshot::platform
