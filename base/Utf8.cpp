/*
 * Decodes and encodes UTF-8 one code point at a time. DecodeAt uses ClaimedLength to find how long
 * a sequence should be, and it rejects truncated, overlong and surrogate sequences as a single
 * invalid byte.
 */
#include "base/Utf8.h"

namespace vellumar::utf8 {

// The masks match the lead patterns 110xxxxx, 1110xxxx and 11110xxx. Continuation bytes 10xxxxxx
// and bytes from 0xF8 upward fall through to 1.
std::size_t ClaimedLength(unsigned char lead) {
    if ((lead & 0xE0) == 0xC0) {
        return 2;
    }
    if ((lead & 0xF0) == 0xE0) {
        return 3;
    }
    if ((lead & 0xF8) == 0xF0) {
        return 4;
    }
    return 1;
}

Character DecodeAt(std::string_view text, std::size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80) {
        return {lead, 1, true};
    }
    const Character invalid{lead, 1, false};
    const std::size_t length = ClaimedLength(lead);
    // A sequence that runs past the end of the text is invalid, and the caller moves on by one
    // byte.
    if (length == 1 || at + length > text.size()) {
        return invalid;
    }
    static constexpr char32_t kLeadMask[] = {0, 0, 0x1F, 0x0F, 0x07};
    // Both tables are indexed by the sequence length. kShortest holds the smallest code that needs
    // that many bytes, so C0 80 decodes to 0, which is below 0x80 and is rejected as overlong.
    static constexpr char32_t kShortest[] = {0, 0, 0x80, 0x800, 0x10000};
    char32_t code = lead & kLeadMask[length];
    for (std::size_t k = 1; k < length; ++k) {
        const auto b = static_cast<unsigned char>(text[at + k]);
        if ((b & 0xC0) != 0x80) {
            return invalid;
        }
        code = (code << 6) | (b & 0x3F);
    }
    if (code < kShortest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        return invalid;
    }
    return {code, length, true};
}

void Append(std::string& out, char32_t code) {
    // NUL is replaced as well, so the output never contains a zero byte.
    if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        code = 0xFFFD;
    }
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

}  // namespace vellumar::utf8
