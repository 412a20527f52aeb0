#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "manifest/embedded_page_assets.h"

namespace zefu_screenshot::manifest {

// Serves the compiled-in page files to the shell.
class AssetSource {
 public:
  explicit AssetSource(EmbeddedPageAssets assets);

  void setup() {}

  // The file's content, decompressed afresh; none when the exact path is absent or its stream
  // does not decode.
  std::optional<std::vector<std::uint8_t>> get(std::string_view path) const;

  // Every file with its stored (compressed) bytes, in path order.
  std::vector<std::pair<std::string_view, std::span<const std::uint8_t>>> files() const;

  // The table's script hashes, then the page's own.
  std::vector<CspHash> csp_hashes(std::string_view page) const;

  const EmbeddedPageAssets& assets() const { return *assets_; }

 private:
  std::unique_ptr<EmbeddedPageAssets> assets_;
};

// Decodes one complete Brotli stream; none when it is not one.
std::optional<std::vector<std::uint8_t>> brotli_decompress(std::span<const std::uint8_t> stream);

}  // namespace zefu_screenshot::manifest
