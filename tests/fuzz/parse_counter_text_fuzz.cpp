// The counter file's number over any text, against a reference parser written another way.
#include <string>

#include "fuzz_support.h"
#include "src/counter_file.h"

using namespace zefu_screenshot;
using fuzz::require;

namespace {

// Decodes first, trims code points, then compares the digits as a string with the largest value.
std::optional<std::uint32_t> reference(std::string_view text) {
  std::optional<std::vector<char32_t>> points = fuzz::decode_utf8(text);
  if (!points)
    return std::nullopt;
  // The range is half open, and both loops stop when it is empty, so text of nothing but white
  // space does not run past either end.
  std::size_t begin = 0, end = points->size();
  while (begin < end && fuzz::is_unicode_white_space((*points)[begin]))
    ++begin;
  while (end > begin && fuzz::is_unicode_white_space((*points)[end - 1]))
    --end;
  // One sign is skipped, and only after trimming: in "++5" the second plus, and in "+ 5" the inner
  // space, fail the digit test below.
  if (begin < end && (*points)[begin] == U'+')
    ++begin;
  if (begin == end)
    return std::nullopt;
  std::string digits;
  for (std::size_t i = begin; i < end; ++i) {
    char32_t c = (*points)[i];
    if (c < U'0' || c > U'9')
      return std::nullopt;
    // Leading zeros are dropped so that length reflects size: "007" becomes "7".
    if (!digits.empty() || c != U'0')
      digits.push_back(static_cast<char>(c));
  }
  // Digits were present but were all zeros, which is the number 0, unlike the empty range refused
  // above.
  if (digits.empty())
    return 0;
  const std::string largest = "4294967295";
  // With equal lengths, string order is numeric order: "4294967296" is refused by its last digit,
  // while a shorter string always fits.
  if (digits.size() > largest.size() || (digits.size() == largest.size() && digits > largest)) {
    return std::nullopt;
  }
  return static_cast<std::uint32_t>(std::stoull(digits));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text = fuzz::as_text(data, size);
  std::optional<std::uint32_t> parsed = parse_counter_text(text);
  require(parsed == reference(text), "agrees with the reference parser");
  if (!parsed)
    return 0;

  // Decoding cannot fail here, because the reference parser has accepted the same text and decodes
  // it first.
  std::vector<char32_t> points = *fuzz::decode_utf8(text);
  std::size_t plus_signs = 0, digits = 0;
  for (char32_t c : points) {
    bool allowed = fuzz::is_unicode_white_space(c) || c == U'+' || (c >= U'0' && c <= U'9');
    require(allowed, "accepted text holds only white space, a plus sign and digits");
    plus_signs += c == U'+';
    digits += c >= U'0' && c <= U'9';
  }
  require(plus_signs <= 1 && digits >= 1, "one plus sign at most and a digit at least");

  std::string formatted = std::to_string(*parsed);
  require(parse_counter_text(formatted) == parsed, "the written form reads back equal");
  require(parse_counter_text("\u3000+" + formatted + " \r\n") == parsed,
          "white space and a plus sign around the written form change nothing");
  return 0;
}
