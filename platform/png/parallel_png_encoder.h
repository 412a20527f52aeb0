#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/image_encoder.h"
#include "platform/png/ordered_writer.h"
#include "platform/png/png_rows.h"
#include "platform/png/strip_deflaters.h"
#include "platform/png/task_pool.h"

namespace zefu_screenshot::platform {

enum class DeflateEngine : std::uint8_t { kZlib, kIsal };

// One way to encode every strip: the bench compares them, the tests cover them.
struct PngMethod {
  PngFilter filter = PngFilter::kAdaptive;
  DeflateEngine engine = DeflateEngine::kZlib;
  int level = 4;  // the engine's own scale: zlib 0 to 9, igzip 0 to 3
  DeflateStrategy strategy = DeflateStrategy::kDefault;  // zlib's only
};

// Writes 8-bit RGBA PNG files with the work spread over several threads: the image is cut into
// strips of rows, each strip is filtered and deflated on one thread (its matches may reach into
// the 32 KiB before it) and ends on a byte boundary, so the strips join into the one zlib stream
// PNG requires; finished strips are written to the file, in order, while later ones are still
// being deflated. The threads, the deflaters and the buffers are kept between calls: a fresh
// frame-sized buffer costs more to touch than the compression of a frame.
//
// The program's way (the constructor without a method) deflates each strip more than one way
// and keeps the smallest; see the .cpp for which ways and why.
class ParallelPngEncoder : public ImageEncoder {
 public:
  static constexpr unsigned kDefaultMaxThreads = 16;

  // `threads` 0 means the cores there are, at most kDefaultMaxThreads.
  explicit ParallelPngEncoder(unsigned threads = 0);
  explicit ParallelPngEncoder(const PngMethod& method, unsigned threads = 0);
  ~ParallelPngEncoder() override;

  // How long the last successful save took, for the bench: the parallel part (filtering,
  // deflating and the writing of the strips finished meanwhile), then the rest of the file.
  struct StageTimes {
    std::chrono::nanoseconds encode{};
    std::chrono::nanoseconds finish{};
  };
  StageTimes last_stage_times() const { return times_; }
  // Which way each strip of the last save was kept in: counts of strips.
  struct Choices {
    std::size_t runs = 0;     // adaptive filter, runs only
    std::size_t fast = 0;     // Up filter, igzip
    std::size_t matches = 0;  // Up filter, zlib's full match search
    std::size_t fixed = 0;    // the one method given
  };
  Choices last_choices() const;
  unsigned threads() const { return pool_.size(); }

 protected:
  // One call at a time; a second caller waits.
  std::expected<void, std::string> save_png_impl(const ImageView& image,
                                                 const OutputFile& file) override;
  // Encodes a made-up frame of that size on a thread of its own: the pool's threads wake, the
  // deflaters and the buffers are made and their pages touched.
  void prepare_impl(std::uint32_t width, std::uint32_t height) override;

 private:
  // A buffer that only grows and is never cleared: pages it has touched stay touched.
  struct Buffer {
    std::unique_ptr<std::uint8_t[]> data;
    std::size_t capacity = 0;
    bool reserve(std::size_t bytes);
  };
  enum class Kept : std::uint8_t { kNone, kRuns, kFast, kMatches, kFixed };
  struct Strip {
    std::size_t first_row = 0;
    std::size_t rows = 0;
    Buffer chunk;  // the IDAT chunk: length, type, data, CRC
    std::size_t chunk_size = 0;
    std::uint32_t adler = 1;  // of the strip's filtered rows
    Kept kept = Kept::kNone;
    bool out_of_memory = false;
  };
  // What one thread works with; strips run one after another on it.
  struct Slot {
    std::unique_ptr<StripDeflater> runs, fast, matches;  // the program's ways
    std::unique_ptr<StripDeflater> fixed;                // or the one given
    Buffer rgba;      // two RGBA rows (the current one and the one above) and a scratch row
    Buffer stream;    // the window's rows, then the strip's rows, in the stream's filter
    Buffer adaptive;  // the strip's rows, adaptively filtered but for the tail
    Buffer spare;     // the output of the way being tried, until it is kept or loses
  };

  ParallelPngEncoder(std::optional<PngMethod> method, unsigned threads);
  static std::expected<void, std::string> check(const ImageView& image);
  // With busy_ held: the whole file into `file`, from its offset on.
  std::expected<void, std::string> write_png(const ImageView& image, const OutputFile& file);
  void warm_up(std::uint32_t width, std::uint32_t height);
  void wait_until_ready();
  void plan(const ImageView& image);
  void encode_strip(const ImageView& image, std::size_t index, Slot& slot);
  bool filter_strip(const ImageView& image, Strip& strip, bool has_tail, Slot& slot);
  bool deflate_strip(std::size_t index, Slot& slot);

  const std::optional<PngMethod> method_;
  std::mutex busy_;
  TaskPool pool_;
  std::vector<Slot> slots_;
  std::vector<Strip> strips_;
  std::size_t strip_count_ = 0;
  std::size_t row_bytes_ = 0;  // filter byte included
  std::size_t tail_rows_ = 0;  // rows that hold the window of the next strip
  OrderedWriter writer_;
  StageTimes times_;
  std::mutex warming_mutex_;  // over warming_
  std::thread warming_;
};

}  // namespace zefu_screenshot::platform
