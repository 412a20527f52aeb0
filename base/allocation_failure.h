#pragma once

#include <cstddef>

namespace zefu_screenshot {

// How the program ends when the heap refuses an allocation: one line on standard error,
// "memory allocation of N bytes failed", then abort. Allocates nothing, releases nothing.
[[noreturn]] void out_of_memory(std::size_t size) noexcept;

// malloc and realloc that end the process that way instead of answering null: for the C
// libraries that take allocation functions, so that a refusal inside them ends like any other.
void* allocate_or_die(std::size_t size);
void* reallocate_or_die(void* memory, std::size_t size);

}  // namespace zefu_screenshot
