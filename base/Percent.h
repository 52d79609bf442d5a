#pragma once

#include <string>
#include <string_view>

// Percent-encoding as links and file URLs use it ("%20" for a blank).
namespace vellumar::percent {

// The value of one hexadecimal digit, either case; -1 for any other character.
int HexDigit(char c);

// Every "%" followed by two hexadecimal digits becomes the byte they name; a
// "%" without them stays as it is. The bytes come out as they are, whether
// they form valid UTF-8 or not.
std::string Decode(std::string_view text);

}  // namespace vellumar::percent
