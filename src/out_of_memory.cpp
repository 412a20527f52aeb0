// Replaces the global allocation functions so that exhausted memory ends the process at once
// with one line naming the size, instead of an exception that could be caught and ignored.
// Only the executable and its own test link this object (see the top-level CMakeLists.txt).
//
// Sanitizer builds keep the sanitizer's allocator, which replaces these functions itself and
// reports a failed allocation on its own.

#include "base/sanitizers.h"

#ifndef ZEFU_UNDER_ASAN

#include <cstdlib>
#include <new>

#include "base/allocation_failure.h"

namespace {

using zefu_screenshot::allocate_or_die;
using zefu_screenshot::out_of_memory;

void* allocate(std::size_t size) {
  if (size == 0)
    size = 1;
  return std::malloc(size);
}

void* allocate_aligned(std::size_t size, std::align_val_t alignment) {
  if (size == 0)
    size = 1;
  void* memory = nullptr;
  auto align = static_cast<std::size_t>(alignment);
  if (align < sizeof(void*))
    align = sizeof(void*);
  if (posix_memalign(&memory, align, size) != 0)
    return nullptr;
  return memory;
}

}  // namespace

void* operator new(std::size_t size) {
  return allocate_or_die(size);
}
void* operator new[](std::size_t size) {
  return allocate_or_die(size);
}
void* operator new(std::size_t size, std::align_val_t alignment) {
  if (void* memory = allocate_aligned(size, alignment))
    return memory;
  out_of_memory(size);
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
  if (void* memory = allocate_aligned(size, alignment))
    return memory;
  out_of_memory(size);
}

// The nothrow forms promise the caller a null pointer, and callers that use them check for it.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return allocate(size);
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return allocate_aligned(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return allocate_aligned(size, alignment);
}

void operator delete(void* memory) noexcept {
  std::free(memory);
}
void operator delete[](void* memory) noexcept {
  std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept {
  std::free(memory);
}
void operator delete[](void* memory, std::size_t) noexcept {
  std::free(memory);
}
void operator delete(void* memory, std::align_val_t) noexcept {
  std::free(memory);
}
void operator delete[](void* memory, std::align_val_t) noexcept {
  std::free(memory);
}
void operator delete(void* memory, std::size_t, std::align_val_t) noexcept {
  std::free(memory);
}
void operator delete[](void* memory, std::size_t, std::align_val_t) noexcept {
  std::free(memory);
}
void operator delete(void* memory, const std::nothrow_t&) noexcept {
  std::free(memory);
}
void operator delete[](void* memory, const std::nothrow_t&) noexcept {
  std::free(memory);
}
void operator delete(void* memory, std::align_val_t, const std::nothrow_t&) noexcept {
  std::free(memory);
}
void operator delete[](void* memory, std::align_val_t, const std::nothrow_t&) noexcept {
  std::free(memory);
}

#endif  // ZEFU_UNDER_ASAN
