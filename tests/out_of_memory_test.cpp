#include <gtest/gtest.h>

#include <cstdint>
#include <new>
#include <string>

#include "base/sanitizers.h"

namespace {

// Far more than any machine has, but a valid size for malloc to refuse.
constexpr std::size_t kAbsurd = SIZE_MAX / 4;
// An array size known at compile time is checked there (clang refuses this one): the test needs
// the allocation to fail at run time.
std::size_t absurd_count() {
  return kAbsurd;
}

void* volatile sink;

TEST(OutOfMemoryDeathTest, AFailedAllocationEndsTheProcessNamingItsSize) {
#ifdef ZEFU_UNDER_ASAN
  GTEST_SKIP() << "sanitizer builds keep the sanitizer's own allocator";
#else
  const std::string line = "^memory allocation of " + std::to_string(kAbsurd) + " bytes failed\n$";
  EXPECT_DEATH(sink = ::operator new(kAbsurd), line);
  EXPECT_DEATH(sink = new char[absurd_count()], line);
  EXPECT_DEATH(sink = ::operator new (kAbsurd, std::align_val_t{64}), line);
  EXPECT_DEATH(
      {
        try {
          sink = ::operator new(kAbsurd);
        } catch (...) {
          // Nothing to catch: the process is gone before.
        }
      },
      line);
#endif
}

TEST(OutOfMemory, TheNothrowFormsStillAnswerWithNull) {
#ifdef ZEFU_UNDER_ASAN
  GTEST_SKIP() << "sanitizer builds keep the sanitizer's own allocator";
#else
  sink = ::operator new(kAbsurd, std::nothrow);
  EXPECT_EQ(sink, nullptr);
  sink = new (std::nothrow) char[absurd_count()];
  EXPECT_EQ(sink, nullptr);
#endif
}

TEST(OutOfMemory, OrdinaryAllocationsWork) {
  auto* numbers = new std::uint64_t[1000]();
  numbers[999] = 7;
  EXPECT_EQ(numbers[999], 7u);
  delete[] numbers;
  struct alignas(256) Wide {
    char bytes[256];
  };
  auto* wide = new Wide();
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(wide) % 256, 0u);
  delete wide;
  std::string text(1 << 20, 'x');
  EXPECT_EQ(text.size(), 1u << 20);
}

}  // namespace
