#pragma once
// Whether the tests run under the address sanitizer, which brings a heap of
// its own and reserves terabytes of address space: tests of the system heap
// or of address-space limits skip what does not hold there.

namespace vellumar::test {

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kAddressSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kAddressSanitized = true;
#else
inline constexpr bool kAddressSanitized = false;
#endif
#else
inline constexpr bool kAddressSanitized = false;
#endif

}  // namespace vellumar::test
