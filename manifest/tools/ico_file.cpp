/*
 * Reads an icon file into square RGBA images with rows from the top. read_ico_images loads the
 * whole file, ico_entries checks the directory and cuts out each image's bytes, and ico_entry_rgba
 * picks the PNG or the bitmap decoder by the leading bytes. The entries only view the loaded file,
 * so that buffer must outlive them. One bad image fails the whole read.
 */
#include "ico_file.h"

#include <png.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <span>

namespace zefu_screenshot::tools {
namespace {

// An entry of the file's directory: the image's bytes.
struct IcoEntry {
  // Side length in pixels, 1 to 256 as ico_entries fills it, which keeps the decoders' size
  // arithmetic far from overflow.
  std::uint32_t size = 0;
  std::span<const std::uint8_t> data;
};

constexpr std::uint8_t kPngSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

// Reads a little-endian number of up to four bytes, highest byte first: 00 01 gives 1, then 1 << 8
// | 0 = 256. It does no bounds check, so callers must test the length beforehand.
std::uint32_t le(std::span<const std::uint8_t> data, std::size_t at, int bytes) {
  std::uint32_t value = 0;
  for (int i = bytes - 1; i >= 0; --i)
    value = value << 8 | data[at + i];
  return value;
}

std::expected<std::vector<std::uint8_t>, std::string> bitmap_rgba(const IcoEntry& entry) {
  const auto data = entry.data;
  const std::uint32_t size = entry.size;
  // BITMAPINFOHEADER: the height counts the colour rows and the mask rows together.
  if (data.size() < 40 || le(data, 0, 4) != 40)
    return std::unexpected("the " + std::to_string(size) +
                           "-pixel image is neither a bitmap nor a PNG");
  // For a 32-pixel entry the header must say width 32 and height 64.
  if (le(data, 4, 4) != size || le(data, 8, 4) != 2 * size)
    return std::unexpected("the " + std::to_string(size) +
                           "-pixel bitmap's size does not match its directory entry");
  if (le(data, 14, 2) != 32 || le(data, 16, 4) != 0)
    return std::unexpected("only uncompressed 32-bit bitmaps are read");
  // Four bytes a pixel keep each row a multiple of four, so bitmap rows need no padding.
  const std::size_t row_bytes = std::size_t{4} * size;
  // Only the colour rows must be present: 40 + 128 * 32 = 4136 bytes for 32 pixels. The mask rows
  // are not read; transparency comes from each pixel's fourth byte.
  if (data.size() < 40 + row_bytes * size)
    return std::unexpected("the " + std::to_string(size) + "-pixel bitmap is cut short");
  std::vector<std::uint8_t> rgba;
  rgba.reserve(row_bytes * size);
  for (std::uint32_t y = 0; y < size; ++y) {
    // Bitmap rows run from the bottom; BGRA.
    const std::size_t row = 40 + row_bytes * (size - 1 - y);
    for (std::size_t p = row; p < row + row_bytes; p += 4) {
      rgba.insert(rgba.end(), {data[p + 2], data[p + 1], data[p], data[p + 3]});
    }
  }
  return rgba;
}

std::expected<std::vector<std::uint8_t>, std::string> png_rgba(const IcoEntry& entry) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  const std::string what = "the " + std::to_string(entry.size) + "-pixel PNG image";
  if (!png_image_begin_read_from_memory(&image, entry.data.data(), entry.data.size()))
    return std::unexpected(what + " cannot be read: " + image.message);
  if (image.width != entry.size || image.height != entry.size) {
    // Leaving between begin and finish needs this call to release libpng's read state;
    // png_image_finish_read releases it itself.
    png_image_free(&image);
    return std::unexpected(what + " is " + std::to_string(image.width) + "x" +
                           std::to_string(image.height) + ", not the size of its directory entry");
  }
  // Must be set before PNG_IMAGE_SIZE, which derives the buffer size from it; libpng converts
  // other PNG layouts to it.
  image.format = PNG_FORMAT_RGBA;
  std::vector<std::uint8_t> rgba(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr))
    return std::unexpected(what + " cannot be decoded: " + image.message);
  return rgba;
}

std::expected<std::vector<IcoEntry>, std::string> ico_entries(std::span<const std::uint8_t> ico) {
  // Type 1 is an icon; a cursor file, type 2, is refused.
  if (ico.size() < 6 || le(ico, 0, 2) != 0 || le(ico, 2, 2) != 1)
    return std::unexpected("not an icon file");
  const std::uint32_t count = le(ico, 4, 2);
  if (count == 0)
    return std::unexpected("the icon file holds no image");
  if (ico.size() < 6 + std::size_t{16} * count)
    return std::unexpected("the icon file's directory is cut short");
  std::vector<IcoEntry> entries;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::size_t at = 6 + std::size_t{16} * i;
    // A stored 0 means 256.
    const std::uint32_t width = le(ico, at, 1) ? le(ico, at, 1) : 256;
    const std::uint32_t height = le(ico, at + 1, 1) ? le(ico, at + 1, 1) : 256;
    // The length and offset fields follow the four size and colour bytes and two 16-bit fields;
    // the offset counts from the start of the file.
    const std::size_t length = le(ico, at + 8, 4), offset = le(ico, at + 12, 4);
    if (width != height)
      return std::unexpected("image " + std::to_string(i) + " is not square");
    // Compared by subtraction, after the offset is known to lie within the file, so that offset +
    // length cannot wrap around.
    if (offset > ico.size() || length > ico.size() - offset)
      return std::unexpected("the " + std::to_string(width) + "-pixel image is cut short");
    // Sizes must be unique because users of the images identify them by size: ico_to_rgba searches
    // by it and ico_to_hicolor builds the output path from it.
    if (std::ranges::any_of(entries, [&](const IcoEntry& e) { return e.size == width; }))
      return std::unexpected("two images of " + std::to_string(width) + " pixels");
    entries.push_back({width, ico.subspan(offset, length)});
  }
  return entries;
}

std::expected<std::vector<std::uint8_t>, std::string> ico_entry_rgba(const IcoEntry& entry) {
  // The length test comes first so that memcmp never reads past a short entry.
  const bool png = entry.data.size() >= sizeof kPngSignature &&
                   std::memcmp(entry.data.data(), kPngSignature, sizeof kPngSignature) == 0;
  return png ? png_rgba(entry) : bitmap_rgba(entry);
}

std::expected<std::vector<std::uint8_t>, std::string> read_whole_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in)
    return std::unexpected("cannot read " + path);
  // Stream buffer iterators keep whitespace bytes, which formatted reading would skip; {} is the
  // end-of-stream iterator.
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
  if (in.bad())
    return std::unexpected("cannot read " + path);
  return bytes;
}

}  // namespace

std::expected<std::vector<IcoImage>, std::string> read_ico_images(const std::string& path) {
  auto ico = read_whole_file(path);
  // This message already names the path; the ones below get it as a prefix.
  if (!ico)
    return std::unexpected(ico.error());
  auto entries = ico_entries(*ico);
  if (!entries)
    return std::unexpected(path + ": " + entries.error());
  std::vector<IcoImage> images;
  for (const IcoEntry& entry : *entries) {
    auto rgba = ico_entry_rgba(entry);
    if (!rgba)
      return std::unexpected(path + ": " + rgba.error());
    images.push_back({entry.size, std::move(*rgba)});
  }
  return images;
}

}  // namespace zefu_screenshot::tools
