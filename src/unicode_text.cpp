/*
 * Checks, trims and upper-cases UTF-8 text with ICU. The check and the trimming walk the bytes in
 * place, one character at a time; upper-casing goes through UTF-16 and back, and returns its input
 * unchanged when a conversion fails.
 */
#include "src/unicode_text.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf8.h>

#include <vector>

namespace zefu_screenshot {
namespace {

bool white_space(UChar32 c) {
  // The ICU macros give a negative value for an ill-formed sequence, which therefore counts as no
  // white space and stops the trimming.
  return c >= 0 && u_hasBinaryProperty(c, UCHAR_WHITE_SPACE);
}

}  // namespace

bool is_valid_utf8(std::string_view text) {
  const auto* s = reinterpret_cast<const uint8_t*>(text.data());
  auto length = static_cast<int32_t>(text.size());
  // ICU indexes are 32-bit, so a longer text is reported as invalid.
  if (text.size() > static_cast<std::size_t>(INT32_MAX))
    return false;
  for (int32_t i = 0; i < length;) {
    UChar32 c;
    U8_NEXT(s, i, length, c);
    if (c < 0)
      return false;
  }
  return true;
}

std::string_view trim_white_space(std::string_view text) {
  const auto* s = reinterpret_cast<const uint8_t*>(text.data());
  int32_t begin = 0;
  auto end = static_cast<int32_t>(text.size());
  while (begin < end) {
    int32_t next = begin;
    UChar32 c;
    U8_NEXT(s, next, end, c);
    if (!white_space(c))
      break;
    begin = next;
  }
  // Text of white space alone has begin equal to end by now and gives an empty view.
  while (end > begin) {
    int32_t previous = end;
    UChar32 c;
    U8_PREV(s, begin, previous, c);
    if (!white_space(c))
      break;
    end = previous;
  }
  return text.substr(begin, end - begin);
}

std::string to_upper(std::string_view text) {
  if (text.empty())
    return {};
  UErrorCode status = U_ZERO_ERROR;
  int32_t length16 = 0;
  // Each UTF-8 byte yields at most one UTF-16 unit, so the byte count suffices.
  std::vector<UChar> utf16(text.size() + 1);
  u_strFromUTF8WithSub(utf16.data(), static_cast<int32_t>(utf16.size()), &length16, text.data(),
                       static_cast<int32_t>(text.size()), 0xFFFD, nullptr, &status);
  if (U_FAILURE(status))
    return std::string(text);

  // Upper-casing can lengthen the text (ß → SS); ask for the size, then convert.
  std::vector<UChar> upper(length16 * 3 + 1);
  status = U_ZERO_ERROR;
  int32_t upper_length = u_strToUpper(upper.data(), static_cast<int32_t>(upper.size()),
                                      utf16.data(), length16, "", &status);
  if (status == U_BUFFER_OVERFLOW_ERROR) {
    upper.resize(upper_length + 1);
    status = U_ZERO_ERROR;
    upper_length = u_strToUpper(upper.data(), static_cast<int32_t>(upper.size()), utf16.data(),
                                length16, "", &status);
  }
  if (U_FAILURE(status))
    return std::string(text);

  // A UTF-16 unit takes at most three UTF-8 bytes, as 截 does; a surrogate pair takes four for its
  // two units.
  std::string result(static_cast<std::size_t>(upper_length) * 3, '\0');
  int32_t length8 = 0;
  status = U_ZERO_ERROR;
  u_strToUTF8(result.data(), static_cast<int32_t>(result.size()), &length8, upper.data(),
              upper_length, &status);
  if (U_FAILURE(status))
    return std::string(text);
  result.resize(length8);
  return result;
}

}  // namespace zefu_screenshot
