#pragma once
// The marks of LIT's token form. A tag is NUL, a flags character, the tag's
// number (or kCustomName, a length and the name), its attributes and a NUL;
// closing tags are NUL, flags with kTokenClosing, NUL. Every number is one
// UTF-8 character; lengths are stored plus one.

#include <cstdint>

namespace vellumar::lit {

inline constexpr std::uint32_t kTokenOpening = 1u << 0;
inline constexpr std::uint32_t kTokenClosing = 1u << 1;
inline constexpr std::uint32_t kTokenBlock = 1u << 2;
inline constexpr std::uint32_t kTokenHead = 1u << 3;
inline constexpr std::uint32_t kTokenAtom = 1u << 4;

// In place of a tag or attribute number: the name follows in full.
inline constexpr std::uint32_t kCustomName = 0x8000;
// In place of a value's length: the value is the next character minus one.
inline constexpr std::uint32_t kNumberValue = 0xFFFF;
// First character of href and src values.
inline constexpr std::uint32_t kBookLink = 2;   // a manifest id, "#fragment" optional
inline constexpr std::uint32_t kOtherLink = 3;  // the link as written, normalized

}  // namespace vellumar::lit
