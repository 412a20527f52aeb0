// Writes the C++ source of one square image of an .ico file as constant RGBA data.
// Usage: ico_to_rgba ICON SIZE OUTPUT.cpp
// Reads the 32-bit bitmap entries that ImageMagick writes for the smaller sizes.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

[[noreturn]] void fail(const std::string& message) {
  std::fprintf(stderr, "ico_to_rgba: %s\n", message.c_str());
  std::exit(1);
}

std::uint32_t le(const std::vector<std::uint8_t>& data, std::size_t at, int bytes) {
  if (at + bytes > data.size())
    fail("the icon file is cut short");
  std::uint32_t value = 0;
  for (int i = bytes - 1; i >= 0; --i)
    value = value << 8 | data[at + i];
  return value;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4)
    fail("usage: ico_to_rgba ICON SIZE OUTPUT.cpp");
  std::ifstream in(argv[1], std::ios::binary);
  if (!in)
    fail(std::string("cannot read ") + argv[1]);
  std::vector<std::uint8_t> ico((std::istreambuf_iterator<char>(in)), {});
  const std::uint32_t size = std::stoul(argv[2]);

  if (le(ico, 0, 2) != 0 || le(ico, 2, 2) != 1)
    fail("not an icon file");
  const std::uint32_t count = le(ico, 4, 2);
  std::size_t offset = 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::size_t entry = 6 + 16 * i;
    std::uint32_t width = le(ico, entry, 1), height = le(ico, entry + 1, 1);
    if ((width == 0 ? 256 : width) == size && (height == 0 ? 256 : height) == size) {
      offset = le(ico, entry + 12, 4);
      break;
    }
  }
  if (offset == 0)
    fail("no " + std::to_string(size) + "-pixel image in the icon");
  // BITMAPINFOHEADER: the height counts the colour rows and the mask rows together.
  if (le(ico, offset, 4) != 40)
    fail("the image is not a bitmap (a PNG entry?)");
  if (le(ico, offset + 4, 4) != size || le(ico, offset + 8, 4) != 2 * size) {
    fail("the bitmap's size does not match its directory entry");
  }
  if (le(ico, offset + 14, 2) != 32 || le(ico, offset + 16, 4) != 0) {
    fail("only uncompressed 32-bit bitmaps are read");
  }
  const std::size_t pixels = offset + 40;
  if (pixels + std::size_t{4} * size * size > ico.size())
    fail("the bitmap is cut short");

  std::string out =
      "// Generated from icons/icon.ico by ico_to_rgba; do not edit.\n"
      "#include \"manifest/default_window_icon.h\"\n\n"
      "namespace zefu_screenshot::manifest {\nnamespace {\nconstexpr std::uint8_t kRgba[] = {\n";
  for (std::uint32_t y = 0; y < size; ++y) {
    // Bitmap rows run from the bottom; BGRA.
    const std::size_t row = pixels + std::size_t{4} * size * (size - 1 - y);
    for (std::uint32_t x = 0; x < size; ++x) {
      const std::size_t p = row + std::size_t{4} * x;
      for (std::size_t channel : {p + 2, p + 1, p, p + 3})
        out += std::to_string(ico[channel]) + ",";
    }
    out += "\n";
  }
  out += "};\nstatic_assert(sizeof kRgba == 4 * " + std::to_string(size) + " * " +
         std::to_string(size) +
         ");\n}  // namespace\n\n"
         "std::span<const std::uint8_t> default_window_icon_rgba() { return kRgba; }\n\n"
         "}  // namespace zefu_screenshot::manifest\n";
  std::ofstream file(argv[3], std::ios::binary);
  file << out;
  if (!file.flush())
    fail(std::string("cannot write ") + argv[3]);
  return 0;
}
