#pragma once

#include <string>
#include <string_view>

// Percent-encoding as links and file URLs use it ("%20" for a blank).
namespace vellumar::percent {

// The value of one hexadecimal digit, either case; -1 for any other character.
constexpr int HexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Every "%" followed by two hexadecimal digits becomes the byte they name; a
// "%" without them stays as it is. The bytes come out as they are, whether
// they form valid UTF-8 or not.
std::string Decode(std::string_view text);

}  // namespace vellumar::percent
