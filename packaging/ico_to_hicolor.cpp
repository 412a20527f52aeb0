// Writes every image of an .ico file as a PNG file where the icon theme looks for it.
// Usage: ico_to_hicolor ICON NAME FOLDER  (writes FOLDER/<N>x<N>/apps/NAME.png for each size N)
// Every image is read before anything is written, so a bad icon file leaves no output.

#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "ico_file.h"

namespace {

[[noreturn]] void fail(const std::string& message) {
  std::fprintf(stderr, "ico_to_hicolor: %s\n", message.c_str());
  std::exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace zefu_screenshot::tools;
  if (argc != 4)
    fail("usage: ico_to_hicolor ICON NAME FOLDER");
  const std::string name = argv[2];
  if (name.empty() || name.find('/') != std::string::npos)
    fail("the icon name must be a file name: '" + name + "'");
  auto images = read_ico_images(argv[1]);
  if (!images)
    fail(images.error());

  for (const IcoImage& picture : *images) {
    const std::string size = std::to_string(picture.size);
    const std::filesystem::path folder =
        std::filesystem::path(argv[3]) / (size + "x" + size) / "apps";
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error)
      fail("cannot create " + folder.string() + ": " + error.message());
    const std::string file = (folder / (name + ".png")).string();
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = image.height = picture.size;
    image.format = PNG_FORMAT_RGBA;
    if (!png_image_write_to_file(&image, file.c_str(), 0, picture.rgba.data(), 0, nullptr))
      fail("cannot write " + file + ": " + image.message);
  }
  return 0;
}
