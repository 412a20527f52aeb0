/*
 * Checks parse_url by its results: the fields it yields for accepted text, the exact error string
 * for refused text, and how the process ends when memory runs out during a parse. The first two
 * tests run tables of rows, and a failed ASSERT ends the whole test at that row. The last one
 * needs a child process, because it lowers a process-wide limit.
 */
#include "manifest/parsed_url.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "base/fatal.h"
#include "base/sanitizers.h"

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
  // The whole text is parsed, not only what comes before a NUL.
  using namespace std::string_literals;
  auto with_nul = parse_url("http://localhost/\0x"s);
  ASSERT_FALSE(with_nul.has_value());
  EXPECT_EQ(with_nul.error(), "URL \"http://localhost/\0x\" is invalid at offset 17"s);
}

// Lets the process grow by `slack` bytes of address space from here on.
void limit_address_space(std::size_t slack) {
  // The first number in statm is the total size in pages, hence the multiplication by the page
  // size. RLIMIT_AS caps that total, so the slack is added to what is already mapped.
  std::size_t pages = 0;
  std::FILE* statm = std::fopen("/proc/self/statm", "r");
  ASSERT_TRUE(statm && std::fscanf(statm, "%zu", &pages) == 1);
  std::fclose(statm);
  std::size_t now = pages * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  rlimit limit{.rlim_cur = now + slack, .rlim_max = now + slack};
  ASSERT_EQ(setrlimit(RLIMIT_AS, &limit), 0);
}

TEST(ParsedUrlDeathTest, AnAllocationRefusedInsideTheParserEndsLikeAnyOther) {
#ifdef ZEFU_UNDER_ASAN
  GTEST_SKIP() << "sanitizer builds keep the sanitizer's own allocator";
#endif
  // The parser allocates a record for every path segment: half a million of them want far more
  // than the 4 MiB left, while the text and its copy fit.
  const std::string text = "http://localhost" + std::string(std::size_t{512} * 1024, '/');
  // The limit is set in the child only, so later tests keep their memory. The anchored pattern
  // wants the allocation line alone, so an ending through the parse error branch would not match.
  EXPECT_EXIT(
      {
        limit_address_space(4 << 20);
        // As the context's builder takes the development URL.
        if (auto url = parse_url(text); !url)
          fatal("the URL" + url.error().substr(url.error().rfind('"') + 1));
      },
      testing::KilledBySignal(SIGABRT), "^memory allocation of [0-9]+ bytes failed\n$");
}

}  // namespace
}  // namespace zefu_screenshot::manifest
