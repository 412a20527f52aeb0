/*
 * Keeps the next running number as decimal text in the data folder, which is looked up again on
 * each call. Any failure to read it yields 1, so a deleted file restarts the numbering.
 */
#include "src/counter_file.h"

#include <unistd.h>

#include <string>

#include "base/file_io.h"
#include "src/data_folder.h"
#include "src/unicode_text.h"

namespace zefu_screenshot {

std::optional<std::uint32_t> parse_counter_text(std::string_view text) {
  std::string_view digits = trim_white_space(text);
  // One sign at most: "++5" and "+ 5" both fail at the digit check.
  if (digits.starts_with('+'))
    digits.remove_prefix(1);
  if (digits.empty())
    return std::nullopt;
  std::uint64_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9')
      return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    // Checked after each digit, so value is below 2^32 before the next multiplication and cannot
    // overflow 64 bits; 4294967296 fails on its last digit.
    if (value > UINT32_MAX)
      return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

std::uint32_t read_counter_file() {
  auto folder = data_folder();
  if (!folder)
    return 1;
  auto text = read_regular_file(*folder / kCounterFileName);
  if (!text || !is_valid_utf8(*text))
    return 1;
  return parse_counter_text(*text).value_or(1);
}

void write_counter_file(std::uint32_t next) {
  auto folder = data_folder();
  if (!folder)
    return;
  (void)create_folders(*folder);
  (void)replace_file_atomically(*folder / kCounterFileName, std::to_string(next));
}

void delete_counter_file() {
  auto folder = data_folder();
  if (!folder)
    return;
  // unlink, not std::filesystem::remove: a folder of that name must survive.
  (void)::unlink((*folder / kCounterFileName).c_str());
}

}  // namespace zefu_screenshot
