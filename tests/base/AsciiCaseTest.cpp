#include <gtest/gtest.h>

#include "base/AsciiCase.h"

namespace vellumar::ascii {
namespace {

TEST(AsciiCaseTest, FoldsAsciiLettersOnly) {
    EXPECT_EQ(Lowered("Image/SVG+XML"), "image/svg+xml");
    // Bytes of other letters stay as they are, whatever the locale.
    EXPECT_EQ(Lowered("ÄÖÜ Straße"), "ÄÖÜ straße");

    struct Case {
        std::string_view text;
        std::string_view affix;
        bool starts;
        bool ends;
    };
    const Case cases[] = {
        {"URN:UUID:1234", "urn:uuid:", true, false},
        {"Book.LIT", ".lit", false, true},
        {"book.lit", ".LIT", false, true},
        {".lit", "book.lit", false, false},  // affix longer than the text
        {"", "", true, true},
        {"Ä.svg", "ä", false, false},  // non-ASCII letters are not folded
    };
    for (const Case& c : cases) {
        EXPECT_EQ(StartsWithNoCase(c.text, c.affix), c.starts) << c.text << " " << c.affix;
        EXPECT_EQ(EndsWithNoCase(c.text, c.affix), c.ends) << c.text << " " << c.affix;
    }
}

TEST(AsciiCaseTest, ComparesAsStdStringDoesOnFoldedText) {
    struct Case {
        std::string_view a;
        std::string_view b;
        int order;
    };
    const Case cases[] = {
        {"/data/Page", "/data/page", 0},
        {"/Data/a", "/data/B", -1},
        {"abc", "ABCD", -1},   // a prefix sorts first
        {"Z", "a_", 1},        // 'z' after 'a' once folded, though 'Z' < 'a' as bytes
        {"_", "a", -1},        // '_' (0x5F) before 'a' (0x61), but after 'A' (0x41) unfolded
        {"\xC3\xA9", "z", 1},  // bytes above 0x7F compare unsigned, after ASCII
        {"", "", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CompareNoCase(c.a, c.b), c.order) << c.a << " " << c.b;
        EXPECT_EQ(CompareNoCase(c.b, c.a), -c.order) << c.b << " " << c.a;
    }
}

}  // namespace
}  // namespace vellumar::ascii
