#include "base/AsciiCase.h"

#include <algorithm>

namespace vellumar::ascii {
namespace {

char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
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
    return text.size() >= affix.size() && EqualNoCase(text.substr(0, affix.size()), affix);
}

bool EndsWithNoCase(std::string_view text, std::string_view affix) {
    return text.size() >= affix.size() &&
           EqualNoCase(text.substr(text.size() - affix.size()), affix);
}

}  // namespace vellumar::ascii
