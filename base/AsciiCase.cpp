/*
 * ASCII-only case helpers. Lower changes only 'A' to 'Z', so the locale and bytes at or above 0x80
 * never matter. The prefix and suffix tests compare a slice of equal length, and CompareNoCase
 * orders by lowered unsigned bytes, then by length.
 */
#include "base/AsciiCase.h"

#include <algorithm>

namespace vellumar::ascii {
namespace {

char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
    // The four-iterator std::equal answers false when the lengths differ.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](char x, char y) { return Lower(x) == Lower(y); });
}

}  // namespace

std::string Lowered(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), Lower);
    return out;
}

bool StartsWithNoCase(std::string_view text, std::string_view affix) {
    // The size check comes first so substr never starts past the end.
    return text.size() >= affix.size() && EqualNoCase(text.substr(0, affix.size()), affix);
}

bool EndsWithNoCase(std::string_view text, std::string_view affix) {
    return text.size() >= affix.size() &&
           EqualNoCase(text.substr(text.size() - affix.size()), affix);
}

int CompareNoCase(std::string_view a, std::string_view b) {
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i) {
        // The unsigned cast makes byte 0xC3 sort after 'z' instead of as a negative char.
        const auto x = static_cast<unsigned char>(Lower(a[i]));
        const auto y = static_cast<unsigned char>(Lower(b[i]));
        if (x != y) {
            return x < y ? -1 : 1;
        }
    }
    // With an equal common part the shorter one sorts first: "ab" against "ABC" gives -1.
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

}  // namespace vellumar::ascii
