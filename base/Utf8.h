#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Reading UTF-8 one character at a time, the one decoder every part of the
// program uses (file names, the sample record, JSON text).
namespace vellumar::utf8 {

struct Character {
    char32_t code = 0;       // the code point; the lead byte itself when not valid
    std::size_t length = 1;  // bytes taken: the sequence, or 1 when not valid
    bool valid = false;      // a shortest-form sequence of a scalar value
};

// The character that starts at byte `at` of `text` (`at` < text.size()).
Character DecodeAt(std::string_view text, std::size_t at);

// How many bytes a sequence with this lead byte claims: 1 for ASCII and for a
// byte that cannot lead, else 2 to 4.
std::size_t ClaimedLength(unsigned char lead);

// Appends the code point's UTF-8 bytes; a surrogate, NUL or a value past
// U+10FFFF appends U+FFFD instead.
void Append(std::string& out, char32_t code);

}  // namespace vellumar::utf8
