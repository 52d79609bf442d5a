/*
 * Checks EncodeLink, which resolves a link against the href of the page it appears on. When the
 * target is in the manifest it yields \x02, the id and any fragment; otherwise it yields \x03 and
 * the link, normalised. PercentDecode is checked on its own.
 */
#include "lit/markup/LinkEncoder.h"

#include <gtest/gtest.h>

namespace vellumar::lit {
namespace {

TEST(EncodeLink, ResolvesAgainstThePageOrKeepsTheLink) {
    book::ManifestIds ids;
    ids.add("text/ch1.xhtml", "ch1");
    ids.add("text/ch2.xhtml", "ch2");
    // The manifest stores the raw UTF-8 name, which both the percent-encoded link and the literal
    // link reach.
    ids.add("text/café.xhtml", "cafe");
    ids.add("images/a b.png", "img");
    struct Case {
        const char* base;
        const char* link;
        std::string expected;
    };
    // Backslashes act as separators and dot segments collapse, but a path climbing above the root
    // is kept as written; an empty link or a bare fragment names the base page itself. External
    // links lose leading space and get a lower-case scheme, while the host keeps its case and
    // characters such as space, = and @ are escaped in lower-case hex.
    const Case cases[] = {
        {"text/ch1.xhtml", "ch2.xhtml",
         "\x02"
         "ch2"},
        {"text/ch1.xhtml", "./ch2.xhtml#s1",
         "\x02"
         "ch2#s1"},
        {"text/ch1.xhtml", "../images/a%20b.png", "\x02img"},
        {"text/ch1.xhtml", "..\\images\\a b.png", "\x02img"},
        {"text/ch1.xhtml", "caf%C3%A9.xhtml",
         "\x02"
         "cafe"},
        {"text/ch1.xhtml", "café.xhtml#x",
         "\x02"
         "cafe#x"},
        {"text/ch1.xhtml", "#top",
         "\x02"
         "ch1#top"},
        {"text/ch1.xhtml", "",
         "\x02"
         "ch1"},
        // The query is no part of the name; the link reaches the picture.
        {"text/ch1.xhtml", "../images/a%20b.png?v=1", "\x02img"},
        {"text/ch1.xhtml", "ch2.xhtml?v=1#s1",
         "\x02"
         "ch2#s1"},
        // A path from the root of the machine leaves the book: kept as written.
        {"text/ch1.xhtml", "/text/ch2.xhtml", "\x03/text/ch2.xhtml"},
        {"text/ch1.xhtml", " HTTP://example.com/", "\x03http://example.com/"},
        {"text/ch1.xhtml", "sub/../ch2.xhtml",
         "\x02"
         "ch2"},
        {"", "text/ch2.xhtml#a b",
         "\x02"
         "ch2#a%20b"},
        {"text/ch1.xhtml", "missing.xhtml#x", "\x03missing.xhtml#x"},
        {"text/ch1.xhtml", "../../ch2.xhtml", "\x03../../ch2.xhtml"},
        {"text/ch1.xhtml", "a b.xhtml",
         "\x03"
         "a%20b.xhtml"},
        {"text/ch1.xhtml", "http://Example.com/a b?q=1#f", "\x03http://Example.com/a%20b?q%3d1#f"},
        {"text/ch1.xhtml", "HTTPS://example.com", "\x03https://example.com"},
        {"text/ch1.xhtml", "mailto:me@example.com", "\x03mailto:me%40example.com"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EncodeLink(c.link, c.base, ids), c.expected) << c.base << " + " << c.link;
    }
}

// Malformed or cut-short escapes stay literal, hex digits may be either case, and a byte that is
// not valid UTF-8 becomes U+FFFD.
TEST(PercentCoding, DecodesEscapesAndReplacesBadUtf8) {
    EXPECT_EQ(PercentDecode("%41%zz%4"), "A%zz%4");
    EXPECT_EQ(PercentDecode("caf%c3%a9"), "café");
    EXPECT_EQ(PercentDecode("%ff"), "\xEF\xBF\xBD");
}

}  // namespace
}  // namespace vellumar::lit
