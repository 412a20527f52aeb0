/*
 * Picks the base folder from the environment, where the first usable variable wins. A chosen
 * variable that is not UTF-8 ends the search with none rather than falling through to the next
 * one.
 */
#include "src/data_folder.h"

#include <cstdlib>
#include <string_view>

#include "src/unicode_text.h"

namespace zefu_screenshot {

std::optional<std::filesystem::path> data_folder() {
  auto joined = [](const std::filesystem::path& base) { return base / kDataFolderName; };

  if (const char* appdata = std::getenv("APPDATA")) {
    if (!is_valid_utf8(appdata))
      return std::nullopt;
    return joined(appdata);
  }
  // Linux has no APPDATA; the roaming folder is the XDG configuration folder.
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && xdg[0] == '/') {
    if (!is_valid_utf8(xdg))
      return std::nullopt;
    return joined(xdg);
  }
  // An empty HOME counts as unset; otherwise the result would lie under the relative folder
  // ".config".
  if (const char* home = std::getenv("HOME"); home && home[0] != '\0') {
    if (!is_valid_utf8(home))
      return std::nullopt;
    return joined(std::filesystem::path(home) / ".config");
  }
  return std::nullopt;
}

}  // namespace zefu_screenshot
