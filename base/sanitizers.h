#pragma once

// ZEFU_UNDER_ASAN is 1 when AddressSanitizer owns the allocator (gcc and clang spell it apart).
#if defined(__SANITIZE_ADDRESS__)
#define ZEFU_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZEFU_UNDER_ASAN 1
#endif
#endif
