#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

namespace zefu_screenshot::platform {

// zlib's match finders. Filtered screen rows are mostly runs (flat areas) and small residuals
// (photos); matching only runs finds the first and leaves the second to the Huffman codes.
enum class DeflateStrategy : std::uint8_t {
  kDefault,   // matches of any distance, as deep as the level says
  kFiltered,  // the same but without short matches
  kRle,       // runs only (distance 1); the level no longer matters
};

// Deflates one strip of a longer stream into raw deflate blocks. The strip's matches may reach
// into `window`, the bytes just before it in the stream; a strip that is not the last ends on a
// byte boundary without ending the stream, so that strips deflated apart join into one stream.
// Each deflater keeps its state between strips: one strip at a time.
class StripDeflater {
 public:
  virtual ~StripDeflater() = default;
  // The size written, or none when the strip does not fit in `out` or the library fails.
  virtual std::optional<std::size_t> deflate(std::span<const std::uint8_t> window,
                                             std::span<const std::uint8_t> input, bool last,
                                             std::span<std::uint8_t> out) = 0;
};

// zlib at `level` (0 to 9) with `strategy`.
std::unique_ptr<StripDeflater> make_zlib_deflater(int level, DeflateStrategy strategy);
// ISA-L's igzip at `level` (0 to 3): several times faster than zlib, with greedy matches.
std::unique_ptr<StripDeflater> make_isal_deflater(int level);

// An output size that any of the deflaters above keeps within for `input_bytes`.
std::size_t deflate_bound(std::size_t input_bytes);

}  // namespace zefu_screenshot::platform
