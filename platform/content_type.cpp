/*
 * Maps a path to a content type by looking up its lowercased last extension in a fixed table, with
 * application/octet-stream as the fallback.
 */
#include "platform/content_type.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>
#include <utility>

namespace zefu_screenshot::platform {

std::string_view content_type_for(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 16> kTypes = {{
      {".html", "text/html; charset=utf-8"},
      {".htm", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},
      {".webp", "image/webp"},
      {".ico", "image/vnd.microsoft.icon"},
      {".woff", "font/woff"},
      {".woff2", "font/woff2"},
      {".txt", "text/plain; charset=utf-8"},
  }};
  // Only the last segment counts, so a dot in a directory name is no extension. Without a slash,
  // npos + 1 wraps to 0 and the whole path is kept.
  std::string_view name = path.substr(path.find_last_of('/') + 1);
  auto dot = name.find_last_of('.');
  if (dot == std::string_view::npos)
    return "application/octet-stream";
  // Keeps the dot, as the table does: /a/App.min.JS gives .JS, then .js.
  std::string extension(name.substr(dot));
  // Takes unsigned char because std::tolower is undefined for negative values other than EOF.
  std::ranges::transform(extension, extension.begin(),
                         [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (const auto& [suffix, type] : kTypes) {
    if (extension == suffix)
      return type;
  }
  return "application/octet-stream";
}

}  // namespace zefu_screenshot::platform
