#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/image.h"

namespace zefu_screenshot::bench {

// libpng with its own filter choice and zlib, cut into the same stages as the program's
// encoder: BGRX to RGBA, filter and compress into memory, write the file.
class LibpngStages {
 public:
  LibpngStages(int level, int filters) : level_(level), filters_(filters) {}

  struct Times {
    std::chrono::nanoseconds convert{}, compress{}, write{};
  };
  std::expected<Times, std::string> save(const platform::ImageView& image,
                                         const std::filesystem::path& path);

 private:
  int level_;
  int filters_;
  std::vector<std::uint8_t> rgba_;
  std::vector<std::uint8_t> encoded_;
};

}  // namespace zefu_screenshot::bench
