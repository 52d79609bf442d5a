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

}  // namespace
}  // namespace vellumar::ascii
