/*
 * Checks the UTF-8 decoder one character at a time. DecodeAt must accept only shortest forms that
 * are in range and are not surrogates. On any other input it must report the lead byte itself as
 * the code, with length 1 and valid false, so a caller can step past that one byte and go on.
 * ClaimedLength must give the sequence length that a lead byte announces, and fall back to 1 for a
 * continuation byte or an unused lead.
 */
#include "base/Utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vellumar::utf8 {
namespace {

TEST(Utf8, DecodesShortestFormsAndRefusesEverythingElseOneByteAtATime) {
    struct Case {
        std::string text;
        char32_t code;
        std::size_t length;
        bool valid;
    };
    const std::vector<Case> cases = {
        {"A", U'A', 1, true},
        {"\xC3\xA9", 0xE9, 2, true},
        {"\xE2\x82\xAC", 0x20AC, 3, true},
        {"\xF0\x9F\x93\x96", 0x1F4D6, 4, true},
        {"\xC0\xAF", 0xC0, 1, false},          // overlong "/"
        {"\xE0\x80\xAF", 0xE0, 1, false},      // overlong, three bytes
        {"\xED\xA0\x80", 0xED, 1, false},      // a surrogate
        {"\xF4\x90\x80\x80", 0xF4, 1, false},  // above U+10FFFF
        {"\xE2\x82", 0xE2, 1, false},          // cut short
        {"\x80", 0x80, 1, false},              // a stray continuation byte
        {"\xC3(", 0xC3, 1, false},             // lead without its continuation
        {"\xFF", 0xFF, 1, false},
    };
    // Each case is decoded from offset 0, and code, length and validity are checked separately so
    // a failure shows which one is off.
    for (const Case& c : cases) {
        const Character got = DecodeAt(c.text, 0);
        EXPECT_EQ(got.code, c.code) << c.text;
        EXPECT_EQ(got.length, c.length) << c.text;
        EXPECT_EQ(got.valid, c.valid) << c.text;
    }
    // A nonzero offset decodes from that position, not from the start of the string.
    EXPECT_EQ(DecodeAt("a\xC3\xA9", 1).code, 0xE9U);
}

TEST(Utf8, ClaimedLengthFollowsTheLeadByte) {
    EXPECT_EQ(ClaimedLength('a'), 1U);
    EXPECT_EQ(ClaimedLength(0x80), 1U);
    EXPECT_EQ(ClaimedLength(0xC3), 2U);
    EXPECT_EQ(ClaimedLength(0xE2), 3U);
    EXPECT_EQ(ClaimedLength(0xF0), 4U);
    EXPECT_EQ(ClaimedLength(0xF8), 1U);
}

}  // namespace
}  // namespace vellumar::utf8
