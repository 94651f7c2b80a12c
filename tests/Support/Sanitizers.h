#pragma once
// VQ_TEST_ASAN is 1 when the program is built with AddressSanitizer (the sanitizer and fuzz builds).
#if defined(__SANITIZE_ADDRESS__)
#define VQ_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VQ_TEST_ASAN 1
#endif
#endif
#if !defined(VQ_TEST_ASAN)
#define VQ_TEST_ASAN 0
#endif

#if VQ_TEST_ASAN
#include <sanitizer/asan_interface.h>
/// For tests that look at memory the heaps keep poisoned (a freed block's fill, say).
#define VQ_TEST_NO_ASAN __attribute__((no_sanitize_address))
#else
#define VQ_TEST_NO_ASAN
#endif
