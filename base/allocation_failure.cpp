#include "base/allocation_failure.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace zefu_screenshot {

void out_of_memory(std::size_t size) noexcept {
  // No allocation here: the heap is what failed.
  char line[96];
  int length = std::snprintf(line, sizeof line, "memory allocation of %zu bytes failed\n", size);
  if (length > 0)
    (void)!write(STDERR_FILENO, line, static_cast<std::size_t>(length));
  std::abort();
}

// Size 0 asks for one byte: null then always means a refusal, and realloc never frees.
void* allocate_or_die(std::size_t size) {
  if (void* memory = std::malloc(size ? size : 1))
    return memory;
  out_of_memory(size);
}

void* reallocate_or_die(void* memory, std::size_t size) {
  if (void* moved = std::realloc(memory, size ? size : 1))
    return moved;
  out_of_memory(size);
}

}  // namespace zefu_screenshot
