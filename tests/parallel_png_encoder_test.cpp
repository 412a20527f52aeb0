#include "platform/png/parallel_png_encoder.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include "png_reader.h"
#include "test_support.h"

namespace zefu_screenshot::platform {
namespace {

using testing::read_file;
using testing::TempFolder;
using testing::write_file;

std::uint32_t big_endian(const std::string& bytes, std::size_t at) {
  return (std::uint32_t{static_cast<std::uint8_t>(bytes[at])} << 24) |
         (std::uint32_t{static_cast<std::uint8_t>(bytes[at + 1])} << 16) |
         (std::uint32_t{static_cast<std::uint8_t>(bytes[at + 2])} << 8) |
         std::uint32_t{static_cast<std::uint8_t>(bytes[at + 3])};
}

// The file's chunk types in order, and whether its IDAT data inflates as one zlib stream to
// exactly `raw_bytes` bytes with a matching checksum and nothing after it. libpng stops reading
// once it has its rows, so the stream's end is checked here.
struct Layout {
  std::vector<std::string> chunks;
  bool whole_stream = false;
};
Layout read_layout(const std::filesystem::path& path, std::size_t raw_bytes) {
  Layout layout;
  const std::string bytes = read_file(path).value_or("");
  std::string stream;
  for (std::size_t at = 8; at + 12 <= bytes.size();) {
    const std::uint32_t length = big_endian(bytes, at);
    const std::string type = bytes.substr(at + 4, 4);
    layout.chunks.push_back(type);
    if (type == "IDAT")
      stream += bytes.substr(at + 8, length);
    at += 12 + std::size_t{length};
  }
  std::vector<std::uint8_t> raw(raw_bytes + 1);
  z_stream inflater{};
  inflateInit(&inflater);
  inflater.next_in = reinterpret_cast<Bytef*>(stream.data());
  inflater.avail_in = static_cast<uInt>(stream.size());
  inflater.next_out = raw.data();
  inflater.avail_out = static_cast<uInt>(raw.size());
  const int result = inflate(&inflater, Z_FINISH);
  layout.whole_stream =
      result == Z_STREAM_END && inflater.total_out == raw_bytes && inflater.avail_in == 0;
  inflateEnd(&inflater);
  return layout;
}

// Screen-like pixels: flat areas, gradients, noise and values on both sides of the byte's
// wrap-around, so that every filter meets carries and borrows. Matches reach across strips
// because the pattern repeats down the image. In BGRX the unused byte is noise, to be ignored.
std::vector<std::uint8_t> make_pixels(std::uint32_t width, std::uint32_t height,
                                      PixelLayout layout) {
  std::vector<std::uint8_t> pixels(std::size_t{width} * height * 4);
  std::uint32_t noise = 12345;
  auto next = [&] {
    noise = noise * 1103515245u + 12345u;
    return static_cast<std::uint8_t>(noise >> 16);
  };
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      std::uint8_t r, g, b;
      switch ((x / 37 + y / 29) % 4) {
        case 0:
          r = 0xf0, g = 0xf0, b = 0xf2;
          break;
        case 1:
          r = static_cast<std::uint8_t>(x * 3 + y), g = static_cast<std::uint8_t>(y * 5);
          b = static_cast<std::uint8_t>(x ^ y);
          break;
        case 2:
          r = next(), g = next(), b = next();
          break;
        default:
          r = (x + y) % 2 ? 0xff : 0x00, g = static_cast<std::uint8_t>(0xfe + x % 3), b = 0x01;
          break;
      }
      std::uint8_t* p = pixels.data() + (std::size_t{y} * width + x) * 4;
      if (layout == PixelLayout::kRgba) {
        p[0] = r, p[1] = g, p[2] = b, p[3] = static_cast<std::uint8_t>(x + 7 * y);
      } else {
        p[0] = b, p[1] = g, p[2] = r, p[3] = next();
      }
    }
  }
  return pixels;
}

std::vector<std::uint8_t> expected_rgba(const std::vector<std::uint8_t>& pixels,
                                        PixelLayout layout) {
  if (layout == PixelLayout::kRgba)
    return pixels;
  std::vector<std::uint8_t> rgba(pixels.size());
  for (std::size_t i = 0; i < pixels.size(); i += 4) {
    rgba[i] = pixels[i + 2], rgba[i + 1] = pixels[i + 1], rgba[i + 2] = pixels[i];
    rgba[i + 3] = 0xff;
  }
  return rgba;
}

struct Size {
  std::uint32_t width, height;
};

// Sizes that meet the edges of the strip cutting: one pixel, one row, one column, strips that
// do not divide the height, strips of one or two rows, many strips.
const Size kSizes[] = {
    {1, 1}, {2, 1}, {1, 2}, {7000, 1}, {1, 70001}, {1021, 613}, {3, 100003}, {4096, 300},
};
const PngFilter kFilters[] = {PngFilter::kNone,    PngFilter::kSub,   PngFilter::kUp,
                              PngFilter::kAverage, PngFilter::kPaeth, PngFilter::kAdaptive};

void expect_round_trip(ParallelPngEncoder& encoder, Size size, PixelLayout layout,
                       const std::filesystem::path& path, const std::string& label) {
  const std::vector<std::uint8_t> pixels = make_pixels(size.width, size.height, layout);
  const ImageView image{size.width, size.height, layout, pixels};
  const auto saved = encoder.save_png(image, path);
  ASSERT_TRUE(saved) << label << ": " << saved.error();

  const auto decoded = testing::decode_png(path);
  ASSERT_TRUE(decoded) << label << ": libpng cannot read it";
  EXPECT_EQ(decoded->color_type, PNG_COLOR_TYPE_RGBA) << label;
  EXPECT_EQ(decoded->bit_depth, 8) << label;
  EXPECT_EQ(decoded->width, size.width) << label;
  EXPECT_EQ(decoded->height, size.height) << label;
  EXPECT_TRUE(decoded->pixels == expected_rgba(pixels, layout)) << label << ": pixels differ";

  const Layout layout_found =
      read_layout(path, std::size_t{size.height} * (1 + std::size_t{size.width} * 4));
  EXPECT_TRUE(layout_found.whole_stream) << label;
  ASSERT_GE(layout_found.chunks.size(), 3u) << label;
  EXPECT_EQ(layout_found.chunks.front(), "IHDR") << label;
  EXPECT_EQ(layout_found.chunks.back(), "IEND") << label;
}

std::string method_name(const std::optional<PngMethod>& method) {
  if (!method)
    return "the program's choice";
  return std::string(method->engine == DeflateEngine::kIsal ? "igzip" : "zlib") + " filter " +
         std::to_string(static_cast<int>(method->filter)) + " strategy " +
         std::to_string(static_cast<int>(method->strategy)) + " level " +
         std::to_string(method->level);
}

TEST(ParallelPngEncoderTest, EveryFileDecodesToTheExactPixels) {
  TempFolder folder;
  const unsigned kThreads[] = {1, 3, 8};
  std::vector<std::optional<PngMethod>> methods = {std::nullopt};
  const int kZlibLevels[] = {1, 4, 9, 0, 6};
  std::size_t round = 0;
  for (PngFilter filter : kFilters) {
    for (DeflateStrategy strategy :
         {DeflateStrategy::kDefault, DeflateStrategy::kFiltered, DeflateStrategy::kRle}) {
      methods.push_back(
          PngMethod{filter, DeflateEngine::kZlib, kZlibLevels[round++ % 5], strategy});
    }
    methods.push_back(PngMethod{filter, DeflateEngine::kIsal, static_cast<int>(round++ % 4)});
  }
  round = 0;
  for (const auto& method : methods) {
    const PixelLayout layout = round % 2 ? PixelLayout::kRgba : PixelLayout::kBgrx;
    const unsigned threads = kThreads[round % 3];
    ++round;
    auto encoder = method ? std::make_unique<ParallelPngEncoder>(*method, threads)
                          : std::make_unique<ParallelPngEncoder>(threads);
    for (Size size : kSizes) {
      const std::string label = std::to_string(size.width) + "x" + std::to_string(size.height) +
                                (layout == PixelLayout::kBgrx ? " BGRX " : " RGBA ") +
                                method_name(method) + " threads " + std::to_string(threads);
      expect_round_trip(*encoder, size, layout, folder.path() / "out.png", label);
    }
  }
}

TEST(ParallelPngEncoderTest, EveryThreadCountGivesTheSamePixels) {
  // The cut into strips depends on the thread count; the pixels must not.
  TempFolder folder;
  const Size size{1920, 1080};
  for (unsigned threads : {1u, 2u, 5u, 8u, 16u}) {
    ParallelPngEncoder encoder(threads);
    expect_round_trip(encoder, size, PixelLayout::kBgrx, folder.path() / "frame.png",
                      "threads " + std::to_string(threads));
  }
}

TEST(ParallelPngEncoderTest, KeptBuffersDoNotLeakIntoTheNextImage) {
  // A big image leaves more strips and longer buffers behind than the next one needs.
  TempFolder folder;
  ParallelPngEncoder encoder(4);
  const Size sizes[] = {{4096, 300}, {5, 3}, {1021, 613}, {1, 1}, {4096, 300}};
  for (Size size : sizes) {
    for (PixelLayout layout : {PixelLayout::kRgba, PixelLayout::kBgrx}) {
      expect_round_trip(encoder, size, layout, folder.path() / "again.png",
                        std::to_string(size.width) + "x" + std::to_string(size.height));
    }
  }
}

TEST(ParallelPngEncoderTest, SavesAfterGettingReadyAreExact) {
  // Getting ready runs on a thread of its own; saves that come at once wait for it, and so does
  // an encoder that goes away meanwhile.
  TempFolder folder;
  {
    ParallelPngEncoder encoder(4);
    encoder.prepare(1021, 613);
    expect_round_trip(encoder, {1021, 613}, PixelLayout::kBgrx, folder.path() / "a.png", "same");
    encoder.prepare(4096, 300);
    expect_round_trip(encoder, {7, 5}, PixelLayout::kRgba, folder.path() / "b.png", "smaller");
    encoder.prepare(0, 10);
    expect_round_trip(encoder, {4096, 300}, PixelLayout::kBgrx, folder.path() / "c.png", "zero");
  }
  ParallelPngEncoder gone(3);
  gone.prepare(1920, 1080);

  // A save at once, before the other thread got going, still comes after it.
  ParallelPngEncoder eager(4);
  eager.prepare(1920, 1080);
  expect_round_trip(eager, {1, 1}, PixelLayout::kBgrx, folder.path() / "d.png", "eager");
  const auto kept = eager.last_choices();
  EXPECT_EQ(kept.runs + kept.fast + kept.matches, 1u) << "the frame made up to get ready came last";
}

// Text-like pixels: a handful of glyphs repeated on a flat page, as in a document.
void draw_text(std::vector<std::uint8_t>& pixels, std::uint32_t width, std::uint32_t top,
               std::uint32_t bottom, std::uint32_t seed) {
  std::uint32_t noise = seed;
  auto next = [&] {
    noise = noise * 1103515245u + 12345u;
    return noise >> 16;
  };
  std::uint8_t glyphs[16][12][8];
  for (auto& glyph : glyphs) {
    for (auto& row : glyph) {
      for (auto& dot : row)
        dot = next() % 3 == 0 ? 0x20 : 0xfa;
    }
  }
  for (std::uint32_t y = top; y < bottom; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      std::uint8_t* p = pixels.data() + (std::size_t{y} * width + x) * 4;
      p[0] = p[1] = p[2] = 0xfa;
    }
  }
  for (std::uint32_t line = top; line + 20 <= bottom; line += 20) {
    for (std::uint32_t column = 8; column + 16 <= width; column += 8) {
      const auto& glyph = glyphs[next() % 16];
      for (std::uint32_t y = 0; y < 12; ++y) {
        for (std::uint32_t x = 0; x < 8; ++x) {
          std::uint8_t* p = pixels.data() + ((std::size_t{line} + y) * width + column + x) * 4;
          p[0] = p[1] = p[2] = glyph[y][x];
        }
      }
    }
  }
}

// Sensor-like grain over a smooth gradient: no two stretches alike, small differences.
void draw_grain(std::vector<std::uint8_t>& pixels, std::uint32_t width, std::uint32_t top,
                std::uint32_t bottom) {
  std::uint32_t noise = 99;
  auto next = [&] {
    noise = noise * 1103515245u + 12345u;
    return static_cast<int>((noise >> 16) % 7) - 3;
  };
  for (std::uint32_t y = top; y < bottom; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      std::uint8_t* p = pixels.data() + (std::size_t{y} * width + x) * 4;
      p[0] = static_cast<std::uint8_t>(60 + x / 16 + next());
      p[1] = static_cast<std::uint8_t>(90 + y / 8 + next());
      p[2] = static_cast<std::uint8_t>(140 + next());
    }
  }
}

struct Saved {
  std::uintmax_t bytes = 0;
  ParallelPngEncoder::Choices choices;
};

Saved save_and_check(ParallelPngEncoder& encoder, const std::vector<std::uint8_t>& pixels,
                     std::uint32_t width, std::uint32_t height, const std::filesystem::path& path) {
  const ImageView image{width, height, PixelLayout::kBgrx, pixels};
  const auto saved = encoder.save_png(image, path);
  EXPECT_TRUE(saved) << (saved ? "" : saved.error());
  const auto decoded = testing::decode_png(path);
  EXPECT_TRUE(decoded && decoded->pixels == expected_rgba(pixels, PixelLayout::kBgrx))
      << path << ": pixels differ";
  EXPECT_TRUE(read_layout(path, std::size_t{height} * (1 + std::size_t{width} * 4)).whole_stream);
  return {std::filesystem::file_size(path), encoder.last_choices()};
}

// Bytes with nothing to find: every way stores them, and igzip frames stored blocks tightest.
void draw_noise(std::vector<std::uint8_t>& pixels) {
  std::uint32_t noise = 4242;
  for (std::uint8_t& byte : pixels) {
    noise = noise * 1103515245u + 12345u;
    byte = static_cast<std::uint8_t>(noise >> 16);
  }
}

TEST(ParallelPngEncoderTest, EachStripKeepsTheWayThatSuitsItsContent) {
  // Each kind of content makes the strips over it go their own way, in one valid stream, and
  // the file is no larger than either of the two main ways alone would make it.
  TempFolder folder;
  const std::uint32_t width = 1200, height = 900;
  std::vector<std::uint8_t> pixels(std::size_t{width} * height * 4);
  enum class Expect { kRuns, kMatches, kFast, kRunsAndMatches };
  struct Case {
    const char* what;
    std::uint32_t grain_rows;  // text below them
    bool noise;
    Expect expect;
  };
  const Case cases[] = {
      {"grain", height, false, Expect::kRuns},
      {"text", 0, false, Expect::kMatches},
      {"grain, then text", 450, false, Expect::kRunsAndMatches},
      {"noise", 0, true, Expect::kFast},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    draw_grain(pixels, width, 0, c.grain_rows);
    draw_text(pixels, width, c.grain_rows, height, 777);
    if (c.noise)
      draw_noise(pixels);
    ParallelPngEncoder choice(4);
    const Saved chosen = save_and_check(choice, pixels, width, height, folder.path() / "c.png");
    const auto& kept = chosen.choices;
    const std::size_t strips = kept.runs + kept.fast + kept.matches;
    EXPECT_GT(strips, 4u);
    EXPECT_EQ(kept.fixed, 0u);
    switch (c.expect) {
      case Expect::kRuns:
        EXPECT_EQ(kept.runs, strips);
        break;
      case Expect::kMatches:
        EXPECT_EQ(kept.matches, strips);
        break;
      case Expect::kFast:
        // The last strip ends the stream, which the libraries frame each their own way.
        EXPECT_GE(kept.fast + 1, strips);
        break;
      case Expect::kRunsAndMatches:
        EXPECT_TRUE(kept.runs > 0 && kept.matches > 0) << kept.runs << " " << kept.matches;
        break;
    }

    for (PngMethod alone :
         {PngMethod{PngFilter::kAdaptive, DeflateEngine::kZlib, 4, DeflateStrategy::kRle},
          PngMethod{PngFilter::kUp, DeflateEngine::kZlib, 4}}) {
      ParallelPngEncoder encoder(alone, 4);
      const Saved one_way = save_and_check(encoder, pixels, width, height, folder.path() / "a.png");
      // The choice Up-filters the rows that make up each strip's window in every way, which
      // may cost runs alone a little.
      EXPECT_LE(chosen.bytes, one_way.bytes + one_way.bytes / 100)
          << "strategy " << static_cast<int>(alone.strategy);
    }
  }
}

TEST(ParallelPngEncoderTest, WriteFailuresNameTheErrorAndThePath) {
  TempFolder folder;
  ParallelPngEncoder encoder;
  const std::vector<std::uint8_t> pixels = make_pixels(64, 64, PixelLayout::kBgrx);
  const ImageView image{64, 64, PixelLayout::kBgrx, pixels};
  struct Case {
    std::filesystem::path path;
    std::string expected;
  };
  const Case cases[] = {
      {folder.path() / "missing" / "shot.png",
       "cannot create the PNG file: No such file or directory (" +
           (folder.path() / "missing" / "shot.png").string() + ")"},
      {folder.path(),
       "cannot create the PNG file: Is a directory (" + folder.path().string() + ")"},
      {"/dev/full", "cannot write the PNG file: No space left on device (/dev/full)"},
  };
  for (const Case& c : cases) {
    const auto saved = encoder.save_png(image, c.path);
    ASSERT_FALSE(saved) << c.path;
    EXPECT_EQ(saved.error(), c.expected);
  }
  // The encoder is still good after a failure.
  expect_round_trip(encoder, {64, 64}, PixelLayout::kBgrx, folder.path() / "ok.png", "after");
}

TEST(ParallelPngEncoderTest, BadImagesAreRefusedAndTouchNoFile) {
  TempFolder folder;
  const std::filesystem::path path = folder.path() / "kept.png";
  write_file(path, "earlier file");
  ParallelPngEncoder encoder;
  const std::vector<std::uint8_t> pixels(std::size_t{4} * 10 * 10);
  // One row longer than the encoder's strips can hold.
  const std::vector<std::uint8_t> long_row(4 * std::size_t{16777217});
  struct Case {
    ImageView image;
    std::string expected;
  };
  const Case cases[] = {
      {{0, 10, PixelLayout::kRgba, {}}, "cannot encode an empty image (0x10)"},
      {{10, 0, PixelLayout::kBgrx, {}}, "cannot encode an empty image (10x0)"},
      {{10, 11, PixelLayout::kRgba, pixels},
       "the pixel data (400 bytes) does not hold a 10x11 image"},
      {{10, 9, PixelLayout::kBgrx, pixels},
       "the pixel data (400 bytes) does not hold a 10x9 image"},
      {{0xffffffffu, 0xffffffffu, PixelLayout::kBgrx, pixels},
       "the pixel data (400 bytes) does not hold a 4294967295x4294967295 image"},
      // 2^31 × 2^31 × 4 bytes wraps to 0 in 64 bits.
      {{0x80000000u, 0x80000000u, PixelLayout::kRgba, {}},
       "the pixel data (0 bytes) does not hold a 2147483648x2147483648 image"},
      {{16777217, 1, PixelLayout::kRgba, long_row}, "image too large to encode (16777217x1)"},
  };
  for (const Case& c : cases) {
    const auto saved = encoder.save_png(c.image, path);
    ASSERT_FALSE(saved) << c.expected;
    EXPECT_EQ(saved.error(), c.expected);
    EXPECT_EQ(read_file(path), "earlier file");
  }
}

}  // namespace
}  // namespace zefu_screenshot::platform
