/*
 * Tests how references inside a book are resolved, classified and written. ResolveLink turns a
 * reference made from one file into a book path and a fragment, or marks it as having no target,
 * as an address with a scheme, or as escaping the book. LinkedFile must agree with it and give a
 * path only for in-book links. LeavesBook and AttributeLeavesBook judge escape by what the
 * reference is used for, and LinkTo must write links that ResolveLink reads back to the same file.
 */
#include "book/Links.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace vellumar::book {
namespace {

TEST(LinksTest, LinksResolveFromTheirFile) {
    struct Case {
        std::string from, href;
        LinkKind kind;
        std::string path, fragment;
    };
    // A relative reference starts from the folder of `from`. The reference is cut at a literal '?'
    // or '#' before escapes are decoded, so an escaped one stays in the name. Backslashes count as
    // separators, whether written or escaped. An escaped dot-dot or slash still escapes the book.
    // Leading and trailing spaces are ignored, and a reference with no path or fragment has kind
    // None.
    const std::vector<Case> cases = {
        {"OEBPS/content.opf", "text/ch1.xhtml", LinkKind::InBook, "OEBPS/text/ch1.xhtml", ""},
        {"OEBPS/text/ch1.xhtml", "../images/a%20b.png", LinkKind::InBook, "OEBPS/images/a b.png",
         ""},
        {"OEBPS/text/ch1.xhtml", "./ch2.xhtml#note%201", LinkKind::InBook, "OEBPS/text/ch2.xhtml",
         "note 1"},
        {"OEBPS/text/ch1.xhtml", "#top", LinkKind::InBook, "OEBPS/text/ch1.xhtml", "top"},
        {"content.opf", "a//b/../c.xhtml", LinkKind::InBook, "a/c.xhtml", ""},
        // The query names no file: the picture is pic.png.
        {"text/p.xhtml", "pic.png?v=1", LinkKind::InBook, "text/pic.png", ""},
        {"text/p.xhtml", " pic.png?v=1#x ", LinkKind::InBook, "text/pic.png", "x"},
        {"text/p.xhtml", "?v=1", LinkKind::InBook, "text/p.xhtml", ""},
        // An escaped '?' or '#' is part of the name.
        {"text/p.xhtml", "a%3Fb%23c.png", LinkKind::InBook, "text/a?b#c.png", ""},
        {"text/p.xhtml", "..\\images\\a.png", LinkKind::InBook, "images/a.png", ""},
        {"text/p.xhtml", "..%5Cimages%5Ca.png", LinkKind::InBook, "images/a.png", ""},
        {"OEBPS/content.opf", "", LinkKind::None, "", ""},
        {"OEBPS/content.opf", "  ", LinkKind::None, "", ""},
        {"", "#x", LinkKind::None, "", "x"},
        {"p.xhtml", "./", LinkKind::None, "", ""},
        {"OEBPS/content.opf", "http://example.com/x.html", LinkKind::Address, "", ""},
        {"OEBPS/content.opf", "mailto:someone@example.com", LinkKind::Address, "", ""},
        {"OEBPS/content.opf", "DATA:image/png;base64,AA==", LinkKind::Address, "", ""},
        {"OEBPS/content.opf", "../../etc/passwd", LinkKind::Escape, "", ""},
        {"OEBPS/content.opf", "/etc/passwd", LinkKind::Escape, "", ""},
        {"OEBPS/content.opf", "\\\\server\\share\\x.png", LinkKind::Escape, "", ""},
        {"OEBPS/content.opf", "%2Fetc/passwd", LinkKind::Escape, "", ""},
        {"OEBPS/content.opf", "%2e%2e/%2e%2e/x", LinkKind::Escape, "", ""},
        {"OEBPS/content.opf", "File:///etc/passwd", LinkKind::Escape, "", ""},
    };
    // Every case is checked through both ResolveLink and LinkedFile, and the two must agree:
    // LinkedFile gives a path only for InBook and nullopt for every other kind.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from + " + " + c.href);
        const LinkTarget target = ResolveLink(c.from, c.href);
        EXPECT_EQ(target.kind, c.kind);
        EXPECT_EQ(target.path, c.path);
        EXPECT_EQ(target.fragment, c.fragment);
        EXPECT_EQ(LinkedFile(c.from, c.href),
                  c.kind == LinkKind::InBook ? std::optional(c.path) : std::nullopt);
    }
    // The scheme is reported in lower case, whatever case the reference used.
    EXPECT_EQ(ResolveLink("a.xhtml", "HTTPS://x").scheme, "https");
    // Letters, '/', '~', '_', '.', '-' and non-ASCII text stay as they are; space, '?', '#' and
    // '%' are escaped with lower-case hex.
    EXPECT_EQ(PercentEncode("a b/c~d_e.f-g?é#%"), "a%20b/c~d_e.f-g%3fé%23%25");
    // PlaceNamed joins the resolved path and the decoded fragment with '#', leaves out the '#'
    // when there is no fragment, and gives an empty string for an address.
    EXPECT_EQ(PlaceNamed("text/toc.ncx", "ch1.xhtml#s%201"), "text/ch1.xhtml#s 1");
    EXPECT_EQ(PlaceNamed("text/toc.ncx", "ch1.xhtml"), "text/ch1.xhtml");
    EXPECT_EQ(PlaceNamed("text/toc.ncx", "http://example.com"), "");
}

// What may stand outside the book depends on what the reference is for; a
// scheme that shows only once escapes are decoded counts as well.
TEST(LinksTest, ReferencesLeaveTheBookByWhatTheyAreFor) {
    struct Case {
        std::string href;
        bool resource, hyperlink, document;
    };
    // A plain path, a bare fragment, an empty reference and a data: reference never leave the
    // book. An address with a scheme leaves it only as a resource, even when the scheme shows only
    // after decoding. A file: scheme, an absolute path or more '..' than there are folders leave
    // it for every use.
    const std::vector<Case> cases = {
        {"pic.png?v=1", false, false, false},
        {"#top", false, false, false},
        {"", false, false, false},
        {"data:image/png;base64,AA==", false, false, false},
        {"http://example.com/a.png", true, false, false},
        {"mailto:a@example.com", true, false, false},
        {"file:///etc/passwd", true, true, true},
        {"file%3A///etc/passwd", true, true, true},
        {"http%3A//example.com/a.png", true, false, false},
        {"/etc/passwd", true, true, true},
        {"..\\..\\..\\etc\\passwd", true, true, true},
        {"../../../etc/passwd", true, true, true},
        {"../pic.png", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.href);
        EXPECT_EQ(LeavesBook("OEBPS/text/p.xhtml", c.href, ReferenceUse::Resource), c.resource);
        EXPECT_EQ(LeavesBook("OEBPS/text/p.xhtml", c.href, ReferenceUse::Hyperlink), c.hyperlink);
        EXPECT_EQ(LeavesBook("OEBPS/text/p.xhtml", c.href, ReferenceUse::Document), c.document);
    }
    // srcset holds candidates separated by commas, each a URL followed by a descriptor. One
    // candidate outside the book is enough, and the query on a local one does not count.
    EXPECT_TRUE(AttributeLeavesBook("p.xhtml", "img", "srcset", "a.png 1x, /etc/b.png 2x"));
    EXPECT_FALSE(AttributeLeavesBook("p.xhtml", "img", "srcset", "a.png 1x, b.png?v=2 2x"));
    // The element decides the use: an anchor's href is a hyperlink and may name an address, while
    // a link element's href is a resource. A title attribute is not judged as a reference at all.
    EXPECT_FALSE(AttributeLeavesBook("p.xhtml", "a", "href", "https://example.com"));
    EXPECT_TRUE(AttributeLeavesBook("p.xhtml", "link", "href", "https://example.com/a.css"));
    EXPECT_FALSE(AttributeLeavesBook("p.xhtml", "p", "title", "/etc/passwd"));
}

// Links the converter writes between files of the book (a page to the
// stylesheets it imports, a picture page to its picture) are read back by
// the same rule as the book's own.
TEST(LinksTest, LinksWrittenBetweenFilesResolveBack) {
    struct Case {
        std::string from, path, href;
    };
    // Names with spaces, '#', '?', ':' or '%' must come out escaped, so they are not read back as
    // a separator, a query, a fragment or a scheme.
    const std::vector<Case> cases = {
        {"OEBPS/text/ch1.xhtml", "OEBPS/text/style.css", "style.css"},
        {"OEBPS/text/ch1.xhtml", "OEBPS/css/a b.css", "../css/a%20b.css"},
        {"OEBPS/a b/ch1.xhtml", "OEBPS/a b/pic.png", "pic.png"},
        {"OEBPS/text/ch1.xhtml", "styles/x#1?.css", "../../styles/x%231%3f.css"},
        {"page.xhtml", "c:100%.css", "c%3a100%25.css"},
        {"", "text/café.xhtml", "text/café.xhtml"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from + " -> " + c.path);
        const std::string href = LinkTo(c.from, c.path);
        EXPECT_EQ(href, c.href);
        // The round trip is the point: the written href must resolve back to exactly the path it
        // was made for.
        EXPECT_EQ(LinkedFile(c.from, href), c.path);
    }
}

}  // namespace
}  // namespace vellumar::book
