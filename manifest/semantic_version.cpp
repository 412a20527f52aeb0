/*
 * Parses and prints versions of the form major.minor.patch[-pre-release][+build-metadata]. Parsing
 * works from the right: the build metadata is cut off first, then the pre-release, and what is
 * left must be three numbers. The helpers report a bare reason, and parse_semantic_version puts
 * the quoted input in front of it. The first error ends the parse, so a caller gets either a
 * complete version or a message.
 */
#include "manifest/semantic_version.h"

#include <charconv>

namespace zefu_screenshot::manifest {
namespace {

// Compares ASCII ranges directly, so the result does not depend on the locale, and a negative char
// matches nothing.
bool is_identifier_char(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-';
}

// Empty text counts as not numeric, so "1..3" fails in parse_number as an invalid minor number.
bool is_all_digits(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

std::expected<std::uint64_t, std::string> parse_number(std::string_view text, const char* what) {
  if (!is_all_digits(text))
    return std::unexpected(std::string("invalid ") + what + " number");
  // A lone "0" is valid; "01" is not.
  if (text.size() > 1 && text.front() == '0') {
    return std::unexpected(std::string(what) + " number has a leading zero");
  }
  std::uint64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The text holds only digits by now, so the one failure left is a value above
  // 18446744073709551615, the largest 64-bit number.
  if (error != std::errc() || end != text.data() + text.size()) {
    return std::unexpected(std::string(what) + " number is too large");
  }
  return value;
}

// Dot-separated, non-empty identifiers of [0-9A-Za-z-]; numeric ones in pre-release parts
// may not start with 0.
std::expected<void, std::string> check_identifiers(std::string_view text, const char* what,
                                                   bool numeric_without_leading_zero) {
  std::size_t start = 0;
  while (true) {
    std::size_t dot = text.find('.', start);
    // With no further dot the count is npos, which takes the rest of the text. After a trailing
    // dot, as in "a.", start equals the length and the part is empty, so it is refused below.
    std::string_view part = text.substr(start, dot == std::string_view::npos ? dot : dot - start);
    if (part.empty())
      return std::unexpected(std::string("empty identifier in ") + what);
    for (char c : part) {
      if (!is_identifier_char(c)) {
        return std::unexpected(std::string("invalid character '") + c + "' in " + what);
      }
    }
    // "rc.01" is refused and "rc.0" accepted; "01a" also passes, because it is not all digits.
    if (numeric_without_leading_zero && is_all_digits(part) && part.size() > 1 &&
        part.front() == '0') {
      return std::unexpected(std::string("numeric identifier with a leading zero in ") + what);
    }
    if (dot == std::string_view::npos)
      return {};
    start = dot + 1;
  }
}

}  // namespace

// Puts back the "-" and "+" that the parser strips, so a parsed version prints as the text it came
// from.
std::string SemanticVersion::to_string() const {
  std::string text =
      std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
  if (!pre_release.empty())
    text += "-" + pre_release;
  if (!build_metadata.empty())
    text += "+" + build_metadata;
  return text;
}

std::expected<SemanticVersion, std::string> parse_semantic_version(std::string_view text) {
  auto fail = [&](const std::string& why) {
    return std::unexpected("version \"" + std::string(text) + "\": " + why);
  };
  SemanticVersion version;
  std::string_view rest = text;
  // The build metadata must go first because it may contain "-": in "1.0.0+a-b" a search for "-"
  // would otherwise find a pre-release "b".
  if (std::size_t plus = rest.find('+'); plus != std::string_view::npos) {
    std::string_view build = rest.substr(plus + 1);
    if (auto checked = check_identifiers(build, "build metadata", false); !checked) {
      return fail(checked.error());
    }
    version.build_metadata = build;
    rest = rest.substr(0, plus);
  }
  // Only the first "-" separates; later ones belong to the pre-release, so "1.0.0-a-b" yields
  // "a-b".
  if (std::size_t minus = rest.find('-'); minus != std::string_view::npos) {
    std::string_view pre = rest.substr(minus + 1);
    if (auto checked = check_identifiers(pre, "pre-release", true); !checked) {
      return fail(checked.error());
    }
    version.pre_release = pre;
    rest = rest.substr(0, minus);
  }
  std::uint64_t* fields[] = {&version.major, &version.minor, &version.patch};
  const char* names[] = {"major", "minor", "patch"};
  for (int i = 0; i < 3; ++i) {
    std::size_t dot = i < 2 ? rest.find('.') : std::string_view::npos;
    if (i < 2 && dot == std::string_view::npos)
      return fail("expected major.minor.patch");
    auto number = parse_number(rest.substr(0, dot), names[i]);
    if (!number)
      return fail(number.error());
    *fields[i] = *number;
    rest = dot == std::string_view::npos ? std::string_view() : rest.substr(dot + 1);
  }
  return version;
}

}  // namespace zefu_screenshot::manifest
