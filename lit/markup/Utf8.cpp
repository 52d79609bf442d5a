#include "lit/markup/Utf8.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace vellumar::lit {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD, in UTF-8

bool IsSpaceCodepoint(std::uint32_t c) {
    if ((c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20)) {
        return true;
    }
    switch (c) {
        case 0x85:
        case 0xA0:
        case 0x1680:
        case 0x2028:
        case 0x2029:
        case 0x202F:
        case 0x205F:
        case 0x3000:
            return true;
        default:
            return c >= 0x2000 && c <= 0x200A;
    }
}

// Strict decoding of valid UTF-8 (no overlongs, surrogates or values past
// U+10FFFF); returns the length used, 0 when invalid.
std::size_t DecodeValid(std::string_view s, std::size_t pos, std::uint32_t& out) {
    const auto b0 = static_cast<unsigned char>(s[pos]);
    if (b0 < 0x80) {
        out = b0;
        return 1;
    }
    std::size_t len = 0;
    std::uint32_t min = 0;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        len = 2;
        out = b0 & 0x1F;
        min = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        len = 3;
        out = b0 & 0x0F;
        min = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        len = 4;
        out = b0 & 0x07;
        min = 0x10000;
    } else {
        return 0;
    }
    if (pos + len > s.size()) {
        return 0;
    }
    for (std::size_t i = 1; i < len; ++i) {
        const auto b = static_cast<unsigned char>(s[pos + i]);
        if ((b & 0xC0) != 0x80) {
            return 0;
        }
        out = (out << 6) | (b & 0x3F);
    }
    if (out < min || out > kMaxCodepoint || (out >= 0xD800 && out <= 0xDFFF)) {
        return 0;
    }
    return len;
}

// What the cleaning loop does with a byte: keep it as it is (ASCII but NUL),
// make it and the white space after it one space (collapsing), or decode it.
enum class ByteKind : std::uint8_t { Plain, Space, Decode };
using ByteKinds = std::array<ByteKind, 256>;

constexpr bool IsCollapsedSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v';
}

constexpr ByteKinds KindsOfBytes(bool collapse) {
    ByteKinds kinds{};
    for (std::size_t b = 0; b < kinds.size(); ++b) {
        const char c = static_cast<char>(b);
        kinds[b] = b == 0 || b >= 0x80               ? ByteKind::Decode
                   : collapse && IsCollapsedSpace(c) ? ByteKind::Space
                                                     : ByteKind::Plain;
    }
    return kinds;
}
constexpr ByteKinds kKeepSpaces = KindsOfBytes(false);
constexpr ByteKinds kCollapseSpaces = KindsOfBytes(true);

// Whether eight bytes of text (`word`, read in memory order from the lowest
// byte) can be copied as they are: each ASCII from space up (no NUL, no other
// white space or control byte, nothing to decode) and, when collapsing, no
// space followed by another or ending the word, where the next one could
// follow it. Page text is mostly such bytes, and testing eight at once in a
// register is several times faster than looking each up; any word that
// fails goes through the byte loop, so this only has to be right when it
// says yes.
bool IsPlainWord(std::uint64_t word, bool collapse) {
    constexpr std::uint64_t kOnes = 0x0101010101010101;
    constexpr std::uint64_t kHigh = 0x8080808080808080;
    constexpr std::uint64_t kLow = 0x7F7F7F7F7F7F7F7F;
    // Some byte at 0x80 or above, or (borrowing into its top bit) below 0x20.
    if (((word | ((word - 0x20 * kOnes) & ~word)) & kHigh) != 0) {
        return false;
    }
    if (!collapse) {
        return true;
    }
    // The top bit of each byte that is a space (exact: no carry crosses
    // bytes, as the low seven bits plus 0x7F stay below 0x100).
    const std::uint64_t other = word ^ (0x20 * kOnes);
    const std::uint64_t spaces = ~(((other & kLow) + kLow) | other | kLow);
    const std::uint64_t last =
        std::endian::native == std::endian::little ? spaces >> 56 : spaces & 0xFF;
    return (spaces & (spaces >> 8)) == 0 && last == 0;
}

// One pass over the text, writing straight into `out`: this runs over every
// byte of every page. Only a replaced byte makes the text longer (one byte
// becomes three), so room for the text is made at once, more when a
// replacement needs it, and `out` cut to what was written at the end.
void AppendClean(std::string& out, std::string_view text, bool collapse, std::size_t* characters) {
    const std::size_t start = out.size();
    out.resize(start + text.size());
    char* to = out.data() + start;
    const char* from = text.data();
    const char* const end = from + text.size();
    const ByteKinds& kinds = collapse ? kCollapseSpaces : kKeepSpaces;
    auto kindOf = [&kinds](char c) { return kinds[static_cast<unsigned char>(c)]; };
    while (from != end) {
        // Plain runs are the bulk of any text: loops of their own.
        std::uint64_t word = 0;
        while (end - from >= 8 && (std::memcpy(&word, from, 8), IsPlainWord(word, collapse))) {
            to = std::copy_n(from, 8, to);
            from += 8;
        }
        while (from != end && kindOf(*from) == ByteKind::Plain) {
            *to++ = *from++;
        }
        if (from == end) {
            break;
        }
        if (kindOf(*from) == ByteKind::Space) {
            *to++ = ' ';
            ++from;
            while (from != end && IsCollapsedSpace(*from)) {
                ++from;
            }
            continue;
        }
        std::uint32_t c = 0;
        const std::size_t len = DecodeValid(text, static_cast<std::size_t>(from - text.data()), c);
        if (len == 0) {
            const std::size_t written = static_cast<std::size_t>(to - out.data());
            out.resize(out.size() + kReplacement.size() - 1);
            to = std::copy(kReplacement.begin(), kReplacement.end(), out.data() + written);
            ++from;
        } else if (c != 0) {
            to = std::copy_n(from, len, to);
            from += len;
        } else {
            ++from;  // NUL
        }
    }
    out.resize(static_cast<std::size_t>(to - out.data()));
    if (characters != nullptr) {
        // What was written is valid UTF-8: one lead byte per character.
        *characters = static_cast<std::size_t>(
            std::count_if(out.begin() + static_cast<std::ptrdiff_t>(start), out.end(),
                          [](char b) { return (static_cast<unsigned char>(b) & 0xC0) != 0x80; }));
    }
}

}  // namespace

void AppendUtf8(std::string& out, std::uint32_t c) {
    // Built in place and appended at once: the token form writes several of
    // these for every element.
    char bytes[4];
    std::size_t length = 0;
    if (c < 0x80) {
        bytes[length++] = static_cast<char>(c);
    } else if (c < 0x800) {
        bytes[length++] = static_cast<char>(0xC0 | (c >> 6));
        bytes[length++] = static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        bytes[length++] = static_cast<char>(0xE0 | (c >> 12));
        bytes[length++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        bytes[length++] = static_cast<char>(0x80 | (c & 0x3F));
    } else {
        bytes[length++] = static_cast<char>(0xF0 | ((c >> 18) & 0x07));
        bytes[length++] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        bytes[length++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        bytes[length++] = static_cast<char>(0x80 | (c & 0x3F));
    }
    out.append(bytes, length);
}

std::string CleanUtf8(std::string_view text, std::size_t* characters) {
    std::string out;
    AppendCleanUtf8(out, text, characters);
    return out;
}

void AppendCleanUtf8(std::string& out, std::string_view text, std::size_t* characters) {
    AppendClean(out, text, false, characters);
}

void AppendCleanCollapsedUtf8(std::string& out, std::string_view text) {
    AppendClean(out, text, true, nullptr);
}

std::optional<std::uint32_t> ReadUtf8(std::span<const std::uint8_t> bytes, std::size_t& pos) {
    if (pos >= bytes.size()) {
        return std::nullopt;
    }
    const std::uint8_t b0 = bytes[pos];
    std::size_t len = 1;
    std::uint32_t c = b0;
    if (b0 >= 0x80) {
        if ((b0 & 0xE0) == 0xC0) {
            len = 2;
            c = b0 & 0x1F;
        } else if ((b0 & 0xF0) == 0xE0) {
            len = 3;
            c = b0 & 0x0F;
        } else if ((b0 & 0xF8) == 0xF0) {
            len = 4;
            c = b0 & 0x07;
        } else {
            return std::nullopt;
        }
        if (bytes.size() - pos < len) {
            return std::nullopt;
        }
        for (std::size_t i = 1; i < len; ++i) {
            const std::uint8_t b = bytes[pos + i];
            if ((b & 0xC0) != 0x80) {
                return std::nullopt;
            }
            c = (c << 6) | (b & 0x3F);
        }
    }
    pos += len;
    return c;
}

bool IsAllSpace(std::string_view utf8) {
    if (utf8.empty()) {
        return false;
    }
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        std::uint32_t c = 0;
        const std::size_t len = DecodeValid(utf8, pos, c);
        if (len == 0 || !IsSpaceCodepoint(c)) {
            return false;
        }
        pos += len;
    }
    return true;
}

}  // namespace vellumar::lit
