#include "manifest/parsed_url.h"

#include <gtest/gtest.h>

namespace zefu_screenshot::manifest {
namespace {

TEST(ParsedUrl, Parses) {
  struct Row {
    const char* text;
    const char* scheme;
    const char* host;
    std::optional<std::uint16_t> port;
    const char* path;
    std::optional<std::string> query;
    std::optional<std::string> fragment;
  };
  const Row rows[] = {
      {"http://localhost:1420/", "http", "localhost", 1420, "/", {}, {}},
      {"http://localhost:1420", "http", "localhost", 1420, "/", {}, {}},
      {"https://example.com/a/b.html?x=1#top",
       "https",
       "example.com",
       {},
       "/a/b.html",
       "x=1",
       "top"},
      {"http://127.0.0.1:8080/dist/", "http", "127.0.0.1", 8080, "/dist/", {}, {}},
      {"http://[::1]:65535/", "http", "::1", 65535, "/", {}, {}},
      {"mailto:someone", "mailto", "", {}, "someone", {}, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    auto url = parse_url(row.text);
    ASSERT_TRUE(url.has_value()) << url.error();
    EXPECT_EQ(url->text, row.text);
    EXPECT_EQ(url->scheme, row.scheme);
    EXPECT_EQ(url->host, row.host);
    EXPECT_EQ(url->port, row.port);
    EXPECT_EQ(url->path, row.path);
    EXPECT_EQ(url->query, row.query);
    EXPECT_EQ(url->fragment, row.fragment);
  }
}

TEST(ParsedUrl, RejectsWithTheReason) {
  struct Row {
    const char* text;
    const char* error;
  };
  const Row rows[] = {
      {"http://local host/", "URL \"http://local host/\" is invalid at offset 12"},
      {"http://localhost:1420/a b", "URL \"http://localhost:1420/a b\" is invalid at offset 23"},
      {"/index.html", "URL \"/index.html\" has no scheme"},
      {"", "URL \"\" has no scheme"},
      {"http://localhost:99999/", "URL \"http://localhost:99999/\" has an invalid port"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    auto url = parse_url(row.text);
    ASSERT_FALSE(url.has_value());
    EXPECT_EQ(url.error(), row.error);
  }
}

}  // namespace
}  // namespace zefu_screenshot::manifest
