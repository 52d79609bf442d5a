#pragma once
// UTF-8 as the token form uses it: every number in the stream (flags, tag and
// attribute numbers, lengths) is one character, so numbers are written and
// read with the UTF-8 byte patterns even where they are not valid text
// (surrogates, U+FFFF).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vellumar::lit {

inline constexpr std::uint32_t kMaxCodepoint = 0x10FFFF;

void AppendUtf8(std::string& out, std::uint32_t codepoint);

// Valid UTF-8 with invalid sequences replaced by U+FFFD and NUL dropped (NUL
// starts a tag in the token form); counts the characters kept.
std::string CleanUtf8(std::string_view text, std::size_t* characters = nullptr);
// The same, appended to `out`.
void AppendCleanUtf8(std::string& out, std::string_view text, std::size_t* characters = nullptr);
// The same for text whose white space is not preserved: each run of ASCII
// white space (space, tab, CR, LF, VT; not form feed) becomes one space
// before the text is cleaned, so a dropped NUL between two runs leaves two.
void AppendCleanCollapsedUtf8(std::string& out, std::string_view text);

// Reads one character at pos and advances pos; nullopt when the bytes there
// are not a UTF-8 pattern of at most four bytes or run past the end.
std::optional<std::uint32_t> ReadUtf8(std::span<const std::uint8_t> bytes, std::size_t& pos);

// Python's str.isspace(): not empty and every character white space.
bool IsAllSpace(std::string_view utf8);

}  // namespace vellumar::lit
