/*
 * Turns percent escapes into bytes in one pass and copies every other byte unchanged.
 */
#include "base/Percent.h"

namespace vellumar::percent {

std::string Decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Two characters must follow the "%" and both must be hexadecimal digits, so "a%20b" gives
        // "a b" while "%zz" or a "%2" at the end is copied as it stands.
        if (text[i] == '%' && i + 2 < text.size()) {
            const int high = HexDigit(text[i + 1]);
            const int low = HexDigit(text[i + 2]);
            if (high >= 0 && low >= 0) {
                out.push_back(static_cast<char>(high * 16 + low));
                i += 2;
                continue;
            }
        }
        out.push_back(text[i]);
    }
    return out;
}

}  // namespace vellumar::percent
