/*
 * Pins the content type given for a request path, with application/octet-stream as the answer when
 * the extension is absent or not known.
 */
#include "platform/content_type.h"

#include <gtest/gtest.h>

#include <string_view>
#include <utility>
#include <vector>

namespace zefu_screenshot::platform {
namespace {

TEST(ContentTypeTest, ByExtensionOfTheLastPathSegment) {
  // Letter case in the extension does not matter. In "/assets.js/readme" the dot belongs to a
  // folder, so it must not count, and "/archive.tar.gz" is judged by "gz" alone.
  const std::vector<std::pair<std::string_view, std::string_view>> cases = {
      {"/index.html", "text/html; charset=utf-8"},
      // Module scripts are refused under any other type.
      {"/assets/index-4f2a.js", "text/javascript; charset=utf-8"},
      {"/assets/INDEX.JS", "text/javascript; charset=utf-8"},
      {"/assets/index-77c1.css", "text/css; charset=utf-8"},
      {"/assets/cat.png", "image/png"},
      {"/assets/logo.svg", "image/svg+xml"},
      {"/favicon.ico", "image/vnd.microsoft.icon"},
      {"/assets/font.woff2", "font/woff2"},
      {"/assets.js/readme", "application/octet-stream"},
      {"/noextension", "application/octet-stream"},
      {"/archive.tar.gz", "application/octet-stream"},
      {"", "application/octet-stream"},
  };
  for (const auto& [path, type] : cases)
    EXPECT_EQ(content_type_for(path), type) << path;
}

}  // namespace
}  // namespace zefu_screenshot::platform
