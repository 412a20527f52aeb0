/*
 * Splits a URL into owned parts by running uriparser over a private copy and copying each text
 * range out. The ranges point into that copy, so it must live until the last part is read. Any
 * refusal, from the parser or from the scheme and port checks that follow, comes back as a message
 * quoting the URL.
 */
#include "manifest/parsed_url.h"

#include <uriparser/Uri.h>

#include <charconv>
#include <cstdlib>

#include "base/allocation_failure.h"

namespace zefu_screenshot::manifest {
namespace {

// The parser's allocations go through the program's own, so that a refused one ends the process
// like every other refusal instead of coming back as a parse error.
UriMemoryManager program_memory() {
  // The two emulated functions are built on the malloc and realloc given here, so they end the
  // process on refusal as well.
  return UriMemoryManager{
      .malloc = [](UriMemoryManager*, size_t size) { return allocate_or_die(size); },
      .calloc = uriEmulateCalloc,
      .realloc = [](UriMemoryManager*, void* memory,
                    size_t size) { return reallocate_or_die(memory, size); },
      .reallocarray = uriEmulateReallocarray,
      .free = [](UriMemoryManager*, void* memory) { std::free(memory); },
      .userData = nullptr,
  };
}

std::string range_text(const UriTextRangeA& range) {
  if (range.first == nullptr || range.afterLast == nullptr)
    return {};
  return std::string(range.first, range.afterLast);
}

bool range_present(const UriTextRangeA& range) {
  return range.first != nullptr;
}

std::unexpected<std::string> url_error(std::string_view url, std::string_view why) {
  std::string text = "URL \"";
  text.append(url).append("\" ").append(why);
  return std::unexpected(std::move(text));
}

}  // namespace

std::expected<ParsedUrl, std::string> parse_url(std::string_view text) {
  std::string owned(text);
  UriMemoryManager memory = program_memory();
  UriUriA uri;
  const char* error_at = nullptr;
  if (uriParseSingleUriExMmA(&uri, owned.data(), owned.data() + owned.size(), &error_at, &memory) !=
      URI_SUCCESS) {
    std::size_t offset = error_at ? static_cast<std::size_t>(error_at - owned.data()) : 0;
    return url_error(owned, "is invalid at offset " + std::to_string(offset));
  }
  // Declared after the URI and the memory manager, so it is destroyed before them and frees the
  // parser's lists on each return below.
  struct Release {
    UriUriA* uri;
    UriMemoryManager* memory;
    ~Release() { uriFreeUriMembersMmA(uri, memory); }
  } release{&uri, &memory};

  ParsedUrl url;
  url.text = owned;
  url.scheme = range_text(uri.scheme);
  if (url.scheme.empty())
    return url_error(owned, "has no scheme");
  url.host = range_text(uri.hostText);
  if (range_present(uri.portText)) {
    std::string port = range_text(uri.portText);
    std::uint16_t value = 0;
    auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), value);
    // A port that is present but empty is an error, as is 70000, which does not fit 16 bits.
    if (port.empty() || error != std::errc() || end != port.data() + port.size()) {
      return url_error(owned, "has an invalid port");
    }
    url.port = value;
  }
  // Each segment gets a slash in front, so "a" and "b" become "/a/b".
  for (UriPathSegmentA* segment = uri.pathHead; segment != nullptr; segment = segment->next) {
    url.path.push_back('/');
    if (segment->text.first != nullptr) {
      url.path.append(segment->text.first, segment->text.afterLast);
    }
  }
  if (url.path.empty() && !url.host.empty())
    url.path.push_back('/');
  if (!uri.absolutePath && uri.hostText.first == nullptr && !url.path.empty()) {
    url.path.erase(0, 1);  // "mailto:x" has the relative path "x"
  }
  // A query that is present but empty stays distinct from an absent one.
  if (range_present(uri.query))
    url.query = range_text(uri.query);
  if (range_present(uri.fragment))
    url.fragment = range_text(uri.fragment);
  return url;
}

}  // namespace zefu_screenshot::manifest
