#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace zefu_screenshot::manifest {

// One page file: its path ("/index.html", "/assets/...") and its content as one Brotli stream.
struct AssetFile {
  std::string_view path;
  std::span<const std::uint8_t> brotli;
};

enum class CspHashKind : std::uint8_t { kScript, kStyle };

// "'sha256-<base64>'" of one file's uncompressed content.
struct CspHash {
  CspHashKind kind;
  std::string_view value;
};

struct PageCspHashes {
  std::string_view page;
  std::span<const CspHash> hashes;
};

// The compiled-in table of the page's files. Refers to constant data only, so a copy is a move.
struct EmbeddedPageAssets {
  std::span<const AssetFile> files;            // ascending byte order of path
  std::span<const CspHash> script_hashes;      // the ".js" files, ascending byte order of path
  std::span<const PageCspHashes> page_hashes;  // further hashes per page
};

}  // namespace zefu_screenshot::manifest
