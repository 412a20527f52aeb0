/*
 * Turns rows of screen pixels into PNG's filtered rows. One step brings a row to RGBA order; the
 * other stores each byte's difference, modulo 256, from a prediction based on the pixel to the
 * left and the row above. The adaptive mode runs the five fixed filters in turn through filter_row
 * and keeps the row with the smallest signed sum. Vector loops take whole blocks and leave the
 * rest to scalar loops that give the same bytes. Nothing is kept between rows.
 */
#include "platform/png/png_rows.h"

#include <cstdlib>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <tmmintrin.h>
#define ZEFU_HAVE_SSSE3_PATH 1
#endif
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace zefu_screenshot::platform {
namespace {

constexpr std::size_t kPixelBytes = 4;

void bgrx_to_rgba_scalar(const std::uint8_t* row, std::size_t first, std::uint32_t width,
                         std::uint8_t* out) {
  for (std::size_t x = first; x < width; ++x) {
    const std::uint8_t* p = row + x * kPixelBytes;
    std::uint8_t* q = out + x * kPixelBytes;
    q[0] = p[2];
    q[1] = p[1];
    q[2] = p[0];
    q[3] = 0xff;
  }
}

#ifdef ZEFU_HAVE_SSSE3_PATH
// Converts four pixels a step and leaves the remainder to the scalar loop: for width 10, pixels 0
// to 7 here, 8 and 9 there. The target attribute allows SSSE3 in this function alone, so it must
// be called only after the CPU check in to_rgba_row.
__attribute__((target("ssse3"))) void bgrx_to_rgba_ssse3(const std::uint8_t* row,
                                                         std::uint32_t width, std::uint8_t* out) {
  // An index of -1 makes the shuffle write zero, so byte 3 of each pixel is clear before the OR
  // sets it to 0xff.
  const __m128i order = _mm_setr_epi8(2, 1, 0, -1, 6, 5, 4, -1, 10, 9, 8, -1, 14, 13, 12, -1);
  const __m128i opaque = _mm_set1_epi32(static_cast<int>(0xff000000u));
  std::size_t x = 0;
  for (; x + 4 <= width; x += 4) {
    __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x * kPixelBytes));
    pixels = _mm_or_si128(_mm_shuffle_epi8(pixels, order), opaque);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x * kPixelBytes), pixels);
  }
  bgrx_to_rgba_scalar(row, x, width, out);
}

const bool kHaveSsse3 = __builtin_cpu_supports("ssse3");
#endif

// PNG's predictor: the neighbour (a left, b above, c above-left) nearest to a + b - c. Ties go to
// a, then b; decoders rely on that order. With a 10, b 20 and c 12 the distances are 8, 2 and 6,
// so b is chosen.
std::uint8_t paeth(int a, int b, int c) {
  const int pa = std::abs(b - c);
  const int pb = std::abs(a - c);
  const int pc = std::abs(a + b - 2 * c);
  if (pa <= pb && pa <= pc)
    return static_cast<std::uint8_t>(a);
  return static_cast<std::uint8_t>(pb <= pc ? b : c);
}

// Paeth from byte `first` on (first >= kPixelBytes); the compiler does not vectorise it alone
// and it is the costliest filter by far.
void paeth_vector(const std::uint8_t* row, const std::uint8_t* prior, std::size_t bytes,
                  std::uint8_t* out) {
  std::size_t i = kPixelBytes;
#ifdef __SSE2__
  const __m128i zero = _mm_setzero_si128();
  const __m128i low_bytes = _mm_set1_epi16(0xff);
  auto widen = [&](const std::uint8_t* p) {
    return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), zero);
  };
  auto absolute = [&](__m128i v) { return _mm_max_epi16(v, _mm_sub_epi16(zero, v)); };
  auto choose = [](__m128i mask, __m128i yes, __m128i no) {
    return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
  };
  // Two pixels fit in a step because a comes from the unfiltered row, not from earlier output. The
  // lanes are 16 bits wide since a + b - 2c runs from -510 to 510.
  for (; i + 8 <= bytes; i += 8) {
    const __m128i a = widen(row + i - kPixelBytes);
    const __m128i b = widen(prior + i);
    const __m128i c = widen(prior + i - kPixelBytes);
    const __m128i b_minus_c = _mm_sub_epi16(b, c);
    const __m128i a_minus_c = _mm_sub_epi16(a, c);
    const __m128i pa = absolute(b_minus_c);
    const __m128i pb = absolute(a_minus_c);
    const __m128i pc = absolute(_mm_add_epi16(b_minus_c, a_minus_c));
    const __m128i b_or_c = choose(_mm_cmpgt_epi16(pb, pc), c, b);
    const __m128i not_a = _mm_or_si128(_mm_cmpgt_epi16(pa, pb), _mm_cmpgt_epi16(pa, pc));
    const __m128i predicted = choose(not_a, b_or_c, a);
    // The mask wraps the difference modulo 256 before packing, which would otherwise saturate: -3
    // must become 253, not 0.
    const __m128i residual = _mm_and_si128(_mm_sub_epi16(widen(row + i), predicted), low_bytes);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(residual, zero));
  }
#endif
  for (; i < bytes; ++i) {
    out[i] = static_cast<std::uint8_t>(
        row[i] - paeth(row[i - kPixelBytes], prior[i], prior[i - kPixelBytes]));
  }
}

// The filter choice of the PNG authors: small residuals, read as signed bytes, compress best.
std::uint64_t signed_magnitude(const std::uint8_t* bytes, std::size_t count) {
  std::uint64_t sum = 0;
  std::size_t i = 0;
#ifdef __SSE2__
  // |v| of a signed byte is the smaller of v and -v read unsigned; psadbw adds them up.
  const __m128i zero = _mm_setzero_si128();
  __m128i total = zero;
  for (; i + 16 <= count; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
    const __m128i magnitude = _mm_min_epu8(v, _mm_sub_epi8(zero, v));
    total = _mm_add_epi64(total, _mm_sad_epu8(magnitude, zero));
  }
  alignas(16) std::uint64_t lanes[2];
  _mm_store_si128(reinterpret_cast<__m128i*>(lanes), total);
  sum = lanes[0] + lanes[1];
#endif
  // Same measure as the vector loop: 250 counts as 6, and 128 as 128.
  for (; i < count; ++i) {
    const unsigned v = bytes[i];
    sum += v < 128 ? v : 256 - v;
  }
  return sum;
}

void filter_row_adaptive(const std::uint8_t* row, const std::uint8_t* prior, std::size_t bytes,
                         std::uint8_t* out, std::uint8_t* scratch) {
  std::uint8_t* best = out;
  std::uint8_t* trial = scratch;
  std::uint64_t best_sum = UINT64_MAX;
  const PngFilter candidates[] = {PngFilter::kNone, PngFilter::kSub, PngFilter::kUp,
                                  PngFilter::kAverage, PngFilter::kPaeth};
  for (PngFilter candidate : candidates) {
    filter_row(candidate, row, prior, bytes, trial);
    const std::uint64_t sum = signed_magnitude(trial + 1, bytes);
    // The strict comparison keeps the earlier filter on a tie, so an all-zero row stays kNone.
    // Swapping the pointers saves the winner from the next trial without a copy; it may end up in
    // either buffer, which is why both need bytes + 1.
    if (sum < best_sum) {
      best_sum = sum;
      std::swap(best, trial);
    }
  }
  if (best != out)
    std::memcpy(out, best, bytes + 1);
}

}  // namespace

void to_rgba_row(const std::uint8_t* row, PixelLayout layout, std::uint32_t width,
                 std::uint8_t* out) {
  if (layout == PixelLayout::kRgba) {
    std::memcpy(out, row, std::size_t{width} * kPixelBytes);
    return;
  }
#ifdef ZEFU_HAVE_SSSE3_PATH
  if (kHaveSsse3) {
    bgrx_to_rgba_ssse3(row, width, out);
    return;
  }
#endif
  bgrx_to_rgba_scalar(row, 0, width, out);
}

void filter_row(PngFilter filter, const std::uint8_t* __restrict row,
                const std::uint8_t* __restrict prior, std::size_t bytes,
                std::uint8_t* __restrict out, std::uint8_t* scratch) {
  if (filter == PngFilter::kAdaptive) {
    filter_row_adaptive(row, prior, bytes, out, scratch);
    return;
  }
  // With no row above, Up is the same as None and Paeth the same as Sub; saying so keeps the
  // loops below free of a zero row.
  if (prior == nullptr) {
    if (filter == PngFilter::kUp)
      filter = PngFilter::kNone;
    if (filter == PngFilter::kPaeth)
      filter = PngFilter::kSub;
  }
  *out++ = static_cast<std::uint8_t>(filter);
  // The first pixel has no left neighbour, so its bytes are filtered apart, with the left taken as
  // zero.
  const std::size_t left = bytes < kPixelBytes ? bytes : kPixelBytes;
  switch (filter) {
    case PngFilter::kNone:
      std::memcpy(out, row, bytes);
      return;
    case PngFilter::kSub:
      std::memcpy(out, row, left);
      for (std::size_t i = kPixelBytes; i < bytes; ++i) {
        out[i] = static_cast<std::uint8_t>(row[i] - row[i - kPixelBytes]);
      }
      return;
    case PngFilter::kUp:
      for (std::size_t i = 0; i < bytes; ++i)
        out[i] = static_cast<std::uint8_t>(row[i] - prior[i]);
      return;
    case PngFilter::kAverage:
      if (prior == nullptr) {
        std::memcpy(out, row, left);
        for (std::size_t i = kPixelBytes; i < bytes; ++i) {
          out[i] = static_cast<std::uint8_t>(row[i] - (row[i - kPixelBytes] >> 1));
        }
        return;
      }
      for (std::size_t i = 0; i < left; ++i) {
        out[i] = static_cast<std::uint8_t>(row[i] - (prior[i] >> 1));
      }
      // The sum is formed as int, so it cannot wrap before halving: 255 + 255 gives 255, and 10 +
      // 13 gives 11, rounded down as PNG requires.
      for (std::size_t i = kPixelBytes; i < bytes; ++i) {
        out[i] = static_cast<std::uint8_t>(row[i] - ((row[i - kPixelBytes] + prior[i]) >> 1));
      }
      return;
    case PngFilter::kPaeth:
      // With a and c both zero the Paeth prediction is always b, so the first pixel is filtered as
      // Up.
      for (std::size_t i = 0; i < left; ++i) {
        out[i] = static_cast<std::uint8_t>(row[i] - prior[i]);
      }
      paeth_vector(row, prior, bytes, out);
      return;
    case PngFilter::kAdaptive:
      return;
  }
}

}  // namespace zefu_screenshot::platform
