#pragma once
// Whether the program is built with the address sanitizer, which brings a
// heap of its own and reserves terabytes of address space: code that tunes
// the system heap stands aside there, and tests of the system heap or of
// address-space limits skip what does not hold.

#if defined(__SANITIZE_ADDRESS__)
#define VELLUMAR_ADDRESS_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VELLUMAR_ADDRESS_SANITIZED 1
#endif
#endif
#ifndef VELLUMAR_ADDRESS_SANITIZED
#define VELLUMAR_ADDRESS_SANITIZED 0
#endif

namespace vellumar {

inline constexpr bool kAddressSanitized = VELLUMAR_ADDRESS_SANITIZED != 0;

}  // namespace vellumar
