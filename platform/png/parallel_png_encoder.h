#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include <zlib.h>

#include "platform/image_encoder.h"
#include "platform/png/png_rows.h"
#include "platform/png/task_pool.h"

namespace zefu_screenshot::platform {

// zlib's match finders. Filtered screen rows are mostly runs (flat areas) and small residuals
// (photos); matching only runs finds the first and leaves the second to the Huffman codes.
enum class DeflateStrategy : std::uint8_t {
  kDefault,   // matches of any distance, as deep as the level says
  kFiltered,  // the same but without short matches
  kRle,       // runs only (distance 1); the level no longer matters
  kAuto,      // runs, and the full search where the runs show drawn content (text, lines)
};

// Writes 8-bit RGBA PNG files with the compression spread over several threads: the filtered
// rows are cut into strips, each strip is deflated on its own thread (seeded with the 32 KiB
// before it) and ends on a byte boundary, so the strips join into the one zlib stream that PNG
// requires. The threads, the zlib states and the buffers are kept between calls: a fresh
// frame-sized buffer costs more to touch than the compression of a frame.
class ParallelPngEncoder : public ImageEncoder {
 public:
  static constexpr int kDefaultLevel = 4;
  static constexpr PngFilter kDefaultFilter = PngFilter::kAdaptive;
  static constexpr unsigned kDefaultMaxThreads = 16;
  static constexpr DeflateStrategy kDefaultStrategy = DeflateStrategy::kAuto;

  // `level` is zlib's (0 to 9, clamped); `threads` 0 means the cores there are, at most
  // kDefaultMaxThreads.
  explicit ParallelPngEncoder(int level = kDefaultLevel, PngFilter filter = kDefaultFilter,
                              unsigned threads = 0, DeflateStrategy strategy = kDefaultStrategy);
  ~ParallelPngEncoder() override;

  // How long the stages of the last successful save took, for the benchmark.
  struct StageTimes {
    std::chrono::nanoseconds filter{};
    std::chrono::nanoseconds compress{};
    std::chrono::nanoseconds write{};
  };
  StageTimes last_stage_times() const { return times_; }
  unsigned threads() const { return pool_.size(); }

 protected:
  // One call at a time; a second caller waits.
  std::expected<void, std::string> save_png_impl(const ImageView& image,
                                                 const OutputFile& file) override;

 private:
  // A buffer that only grows and is never cleared: pages it has touched stay touched.
  struct Buffer {
    std::unique_ptr<std::uint8_t[]> data;
    std::size_t capacity = 0;
    bool reserve(std::size_t bytes);
  };
  struct Strip {
    std::size_t first_row = 0;
    std::size_t rows = 0;
    Buffer chunk;  // the IDAT chunk: length, type, data, CRC
    std::size_t chunk_size = 0;
    std::uint32_t adler = 1;  // of the strip's filtered rows
    bool failed = false;
  };
  struct Slot {
    z_stream streams[2]{};  // the first pass, and kAuto's full search
    bool ready[2] = {};
    Buffer spare;  // the full search's output
    Buffer rows;   // two RGBA rows (the current one and the one above), one filtered row
  };

  std::expected<void, std::string> encode(const ImageView& image);
  void filter_strip(const ImageView& image, Strip& strip, Slot& slot);
  void compress_strip(std::size_t index, Slot& slot);
  std::optional<std::size_t> deflate_strip(Slot& slot, int pass, const Strip& strip, bool last,
                                           std::uint8_t* out, std::size_t capacity);
  std::expected<void, std::string> write_file(const OutputFile& file);

  const int level_;
  const PngFilter filter_;
  const DeflateStrategy strategy_;
  std::mutex busy_;
  TaskPool pool_;
  std::vector<Slot> slots_;
  std::vector<Strip> strips_;
  std::size_t strip_count_ = 0;
  std::size_t row_bytes_ = 0;  // filter byte included
  Buffer filtered_;
  std::uint8_t head_[8 + 25] = {};  // signature, IHDR
  std::uint32_t adler_ = 1;         // of the whole stream, written after the last strip
  std::chrono::nanoseconds filter_time_{};
  StageTimes times_;
};

}  // namespace zefu_screenshot::platform
