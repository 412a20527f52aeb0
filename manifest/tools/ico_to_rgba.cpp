// Writes the C++ source of one square image of an .ico file as constant RGBA data.
// Usage: ico_to_rgba ICON SIZE OUTPUT.cpp

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "ico_file.h"

namespace {

[[noreturn]] void fail(const std::string& message) {
  std::fprintf(stderr, "ico_to_rgba: %s\n", message.c_str());
  std::exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace zefu_screenshot::tools;
  if (argc != 4)
    fail("usage: ico_to_rgba ICON SIZE OUTPUT.cpp");
  auto images = read_ico_images(argv[1]);
  if (!images)
    fail(images.error());
  const std::uint32_t size = std::stoul(argv[2]);
  auto chosen = std::ranges::find(*images, size, &IcoImage::size);
  if (chosen == images->end())
    fail("no " + std::to_string(size) + "-pixel image in the icon");
  const std::vector<std::uint8_t>& rgba = chosen->rgba;

  std::string out =
      "// Generated from icons/icon.ico by ico_to_rgba; do not edit.\n"
      "#include \"manifest/default_window_icon.h\"\n\n"
      "namespace zefu_screenshot::manifest {\nnamespace {\nconstexpr std::uint8_t kRgba[] = {\n";
  for (std::size_t i = 0; i < rgba.size(); ++i) {
    out += std::to_string(rgba[i]) + ",";
    if ((i + 1) % (std::size_t{4} * size) == 0)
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
