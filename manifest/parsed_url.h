#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace zefu_screenshot::manifest {

// An absolute URL, parsed once and kept as its parts.
struct ParsedUrl {
  std::string text;  // as given
  std::string scheme;
  std::string host;
  std::optional<std::uint16_t> port;
  std::string path;  // "/" for "http://localhost:1420/"
  std::optional<std::string> query;
  std::optional<std::string> fragment;

  bool operator==(const ParsedUrl&) const = default;
};

// Errors name the offset at which the text stopped being a URL.
std::expected<ParsedUrl, std::string> parse_url(std::string_view text);

}  // namespace zefu_screenshot::manifest
