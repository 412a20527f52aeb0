#include "platform/png/png_rows.h"

#include <cstdlib>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <tmmintrin.h>
#define ZEFU_HAVE_SSSE3_PATH 1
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
__attribute__((target("ssse3"))) void bgrx_to_rgba_ssse3(const std::uint8_t* row,
                                                         std::uint32_t width, std::uint8_t* out) {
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

std::uint8_t paeth(int a, int b, int c) {
  const int pa = std::abs(b - c);
  const int pb = std::abs(a - c);
  const int pc = std::abs(a + b - 2 * c);
  if (pa <= pb && pa <= pc)
    return static_cast<std::uint8_t>(a);
  return static_cast<std::uint8_t>(pb <= pc ? b : c);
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
                std::uint8_t* __restrict out) {
  // With no row above, Up is the same as None and Paeth the same as Sub; saying so keeps the
  // loops below free of a zero row.
  if (prior == nullptr) {
    if (filter == PngFilter::kUp)
      filter = PngFilter::kNone;
    if (filter == PngFilter::kPaeth)
      filter = PngFilter::kSub;
  }
  *out++ = static_cast<std::uint8_t>(filter);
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
      for (std::size_t i = kPixelBytes; i < bytes; ++i) {
        out[i] = static_cast<std::uint8_t>(row[i] - ((row[i - kPixelBytes] + prior[i]) >> 1));
      }
      return;
    case PngFilter::kPaeth:
      for (std::size_t i = 0; i < left; ++i) {
        out[i] = static_cast<std::uint8_t>(row[i] - prior[i]);
      }
      for (std::size_t i = kPixelBytes; i < bytes; ++i) {
        out[i] = static_cast<std::uint8_t>(
            row[i] - paeth(row[i - kPixelBytes], prior[i], prior[i - kPixelBytes]));
      }
      return;
  }
}

}  // namespace zefu_screenshot::platform
