#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace zefu_screenshot {

inline constexpr const char* kCounterFileName = "counter.txt";

// The number a counter file's text holds: Unicode white space around it, one optional "+",
// ASCII digits only (leading zeros allowed), at most 4294967295.
std::optional<std::uint32_t> parse_counter_text(std::string_view text);

// The next running number from the counter file; 1 on any failure.
std::uint32_t read_counter_file();

// Both ignore every error, and do nothing without a data folder.
void write_counter_file(std::uint32_t next);
void delete_counter_file();

}  // namespace zefu_screenshot
