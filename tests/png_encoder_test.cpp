/*
 * Saves small pictures through the encoder from make_png_encoder, then reads the files back with
 * decode_png or checks the error text. Frames come as RGBA or BGRX, while the file is expected to
 * hold eight-bit RGBA, so the BGRX ones are converted before the comparison. The failure tests
 * cover both pictures refused for their byte count, which must leave no file behind, and errors
 * from the file system, which must name the cause and the path.
 */
#include "platform/png/png_encoder.h"

#include <gtest/gtest.h>

#include "platform/testing/fake_screen_capture.h"
#include "png_reader.h"
#include "test_support.h"

namespace zefu_screenshot::platform {
namespace {

using testing::FakeFrame;
using zefu_screenshot::testing::as_rgba;
using zefu_screenshot::testing::decode_png;
using zefu_screenshot::testing::TempFolder;

ImageView view_of(const FakeFrame& frame) {
  return ImageView{frame.width, frame.height, frame.layout, frame.pixels};
}

TEST(PngEncoderTest, WritesEightBitRgbaThatDecodesToThePixels) {
  struct Case {
    std::uint32_t width, height;
    PixelLayout layout;
  };
  // Apart from the single pixels, width and height differ, so swapped sides would show.
  const Case cases[] = {
      {1, 1, PixelLayout::kRgba},  {1, 1, PixelLayout::kBgrx},   {17, 5, PixelLayout::kRgba},
      {17, 5, PixelLayout::kBgrx}, {3, 200, PixelLayout::kBgrx}, {640, 2, PixelLayout::kRgba},
  };
  TempFolder folder;
  auto encoder = make_png_encoder();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) +
                 (c.layout == PixelLayout::kBgrx ? " bgrx" : " rgba"));
    FakeFrame frame = FakeFrame::pattern(c.width, c.height, c.layout);
    auto path = folder.path() / "out.png";
    // Stops the test, since the shared path would otherwise still hold the picture of the case
    // before.
    ASSERT_TRUE(encoder->save_png(view_of(frame), path).has_value());
    auto decoded = decode_png(path);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->width, c.width);
    EXPECT_EQ(decoded->height, c.height);
    EXPECT_EQ(decoded->bit_depth, 8);
    EXPECT_EQ(decoded->color_type, PNG_COLOR_TYPE_RGBA);
    EXPECT_EQ(decoded->pixels, as_rgba(frame.pixels, c.layout == PixelLayout::kBgrx));
  }
}

TEST(PngEncoderTest, RefusesPixelDataThatDoesNotMatchTheSize) {
  TempFolder folder;
  FakeFrame frame = FakeFrame::pattern(2, 2);
  std::vector<std::uint8_t> longer = frame.pixels;
  longer.insert(longer.end(), 64, 0xab);
  auto path = folder.path() / "out.png";
  // Too many bytes are refused like too few: 2 x 2 x 4 makes 16, and 16 + 64 gives the 80 in the
  // message.
  auto result = make_png_encoder()->save_png(ImageView{2, 2, PixelLayout::kRgba, longer}, path);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), "the pixel data (80 bytes) does not hold a 2x2 image");
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(PngEncoderTest, ReplacesAnExistingFile) {
  TempFolder folder;
  auto path = folder.path() / "out.png";
  // The old content is no PNG and far longer than the new picture's 36 bytes of pixels, so
  // decoding works only once its beginning is replaced.
  zefu_screenshot::testing::write_file(path, std::string(100000, 'x'));
  FakeFrame frame = FakeFrame::pattern(3, 3);
  ASSERT_TRUE(make_png_encoder()->save_png(view_of(frame), path));
  EXPECT_EQ(decode_png(path)->pixels, frame.pixels);
}

TEST(PngEncoderTest, FailuresSayWhatAndWhere) {
  TempFolder folder;
  FakeFrame frame = FakeFrame::pattern(4, 4);
  FakeFrame short_frame = frame;
  short_frame.pixels.pop_back();
  struct Case {
    const char* what;
    ImageView image;
    std::filesystem::path path;
    std::vector<std::string> parts;
  };
  // /dev/full can be opened but refuses the data, so its error is about writing and not about
  // creating. The short frame has 4 x 4 x 4 - 1 = 63 bytes.
  const Case cases[] = {
      {"missing folder",
       view_of(frame),
       folder.path() / "no" / "out.png",
       {"cannot create the PNG file: No such file or directory (", "/no/out.png)"}},
      {"a folder in the way",
       view_of(frame),
       folder.path(),
       {"cannot create the PNG file: Is a directory (" + folder.path().string() + ")"}},
      {"full disk",
       view_of(frame),
       "/dev/full",
       {"cannot write the PNG file: No space left on device (/dev/full)"}},
      {"short pixel data",
       view_of(short_frame),
       folder.path() / "short.png",
       {"the pixel data (63 bytes) does not hold a 4x4 image"}},
      {"empty picture",
       ImageView{0, 5, PixelLayout::kRgba, {}},
       folder.path() / "empty.png",
       {"cannot encode an empty image (0x5)"}},
  };
  // One encoder serves the whole table, so a failure must not spoil the cases after it.
  auto encoder = make_png_encoder();
  for (const Case& c : cases) {
    auto result = encoder->save_png(c.image, c.path);
    ASSERT_FALSE(result.has_value()) << c.what;
    for (const std::string& part : c.parts) {
      EXPECT_NE(result.error().find(part), std::string::npos) << c.what << ": " << result.error();
    }
  }
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "short.png"));
}

}  // namespace
}  // namespace zefu_screenshot::platform
