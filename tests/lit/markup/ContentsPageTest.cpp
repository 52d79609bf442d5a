/*
 * Checks the built-in table of contents. ContentsTitle picks a heading from the book language, and
 * AddContentsPage appends a non-linear page of nested links and points one toc guide entry at it.
 * Both BuildContentsPage and AddContentsPage decline when the book has no toc or already has a toc
 * page with links. The generated page is checked as encoded bytes, where links are manifest ids,
 * and again after DecodePage turns them back into hrefs.
 */
#include "lit/markup/ContentsPage.h"

#include <gtest/gtest.h>

#include "lit/markup/PageEncoder.h"
#include "tests/lit/markup/MarkupTestSupport.h"

namespace vellumar::lit {
namespace {

using namespace vellumar::lit::test;

// The space in the second href and the ampersand in its title exercise percent-encoding and
// escaping in the decoded page, and the nested entry with a fragment checks nesting and anchor
// links.
book::Book BookWithToc() {
    book::Book book;
    book.metadata.language = "de-AT";
    book.pages.push_back(MakePage("ch1", "text/ch1.xhtml", {Block("p", {}, {Text("x")})}));
    book.pages.push_back(MakePage("ch2", "text/ch 2.xhtml", {Block("p", {}, {Text("y")})}));
    book.toc = {{"Eins", "text/ch1.xhtml", {{"Eins.1", "text/ch1.xhtml#s1", {}}}},
                {"Zwei & mehr", "text/ch 2.xhtml", {}}};
    return book;
}

TEST(ContentsPage, TitleFollowsTheBookLanguage) {
    // Only the primary subtag decides, case-insensitively (de-AT, FR-ca), except for Chinese,
    // where zh-Hant-TW gets the traditional form; empty and unknown tags fall back to English.
    const std::pair<const char*, const char*> cases[] = {
        {"de", "Inhaltsverzeichnis"},
        {"de-AT", "Inhaltsverzeichnis"},
        {"FR-ca", "Table des matières"},
        {"ja", "目次"},
        {"zh", "目录"},
        {"zh-Hant-TW", "目錄"},
        {"ar", "جدول المحتويات"},
        {"he", "תוכן העניינים"},
        {"en-GB", "Table of Contents"},
        {"", "Table of Contents"},
        {"xx", "Table of Contents"},
    };
    for (const auto& [language, title] : cases) {
        EXPECT_EQ(ContentsTitle(language), title) << language;
    }
}

TEST(ContentsPage, LinksEveryEntryNestedAndIsNamedInTheGuide) {
    book::Book book = BookWithToc();
    ASSERT_TRUE(AddContentsPage(book));
    ASSERT_EQ(book.pages.size(), 3u);
    const book::Page& page = book.pages.back();
    EXPECT_EQ(page.id, "contents");
    EXPECT_EQ(page.href, "contents.xhtml");
    EXPECT_FALSE(page.linear);
    ASSERT_EQ(book.guide.size(), 1u);
    EXPECT_EQ(book.guide[0].type, "toc");
    EXPECT_EQ(book.guide[0].href, "contents.xhtml");
    EXPECT_EQ(book.guide[0].title, "Inhaltsverzeichnis");

    const book::ManifestIds ids = book::ManifestIds::FromBook(book);
    const EncodedPage encoded = EncodePage(page, ids);
    const std::string content(encoded.content.begin(), encoded.content.end());
    // The literals are split because a hex escape would swallow the following c, which is itself a
    // hex digit.
    EXPECT_NE(content.find("\x02"
                           "ch1#s1"),
              std::string::npos);  // links resolve to ids
    EXPECT_NE(content.find("\x02"
                           "ch2"),
              std::string::npos);

    // Each entry opens a hanging-indent div that also encloses its children, so Eins.1 sits inside
    // the div of Eins; hrefs decode back to root-relative paths with the space as %20.
    const std::string block = "<div style=\"margin-left: 1.2em; text-indent: -1.2em\">";
    EXPECT_EQ(DecodeOrError(encoded.content, ids, page.href),
              "<html xml:lang=\"de-AT\" xmlns=\"http://www.w3.org/1999/xhtml\"><head><title>"
              "Inhaltsverzeichnis</title></head><body><h2 style=\"text-align: center\">"
              "Inhaltsverzeichnis</h2>" +
                  block + "<a href=\"text/ch1.xhtml\">Eins</a>" + block +
                  "<a href=\"text/ch1.xhtml#s1\">Eins.1</a></div></div>" + block +
                  "<a href=\"text/ch%202.xhtml\">Zwei &amp; mehr</a></div></body></html>");
}

// The id contents is taken by a page and the href contents1.xhtml by an image, so the first name
// free as both id and href is contents2; the old toc guide entry is replaced rather than kept
// beside the new one.
TEST(ContentsPage, TakesAFreeNameAndReplacesAStaleGuideEntry) {
    book::Book book = BookWithToc();
    book.pages.push_back(MakePage("contents", "other.xhtml", {}));
    book.images.push_back({"pic", "contents1.xhtml", "image/png", {}});
    book.guide.push_back({"toc", "Old", "gone.xhtml"});
    ASSERT_TRUE(AddContentsPage(book));
    EXPECT_EQ(book.pages.back().id, "contents2");
    EXPECT_EQ(book.pages.back().href, "contents2.xhtml");
    ASSERT_EQ(book.guide.size(), 1u);
    EXPECT_EQ(book.guide[0].href, "contents2.xhtml");
}

TEST(ContentsPage, NoneWithoutTocOrWhenTheBookHasOne) {
    book::Book empty = BookWithToc();
    empty.toc.clear();
    EXPECT_FALSE(BuildContentsPage(empty));

    book::Book own = BookWithToc();
    // A toc page holding a link, named by a toc guide entry whose href carries a fragment, counts
    // as the book's own contents, so nothing is appended and the page count stays at 3.
    own.pages.push_back(MakePage("toc", "toc.xhtml", {Inline("a", {{"href", "text/ch1.xhtml"}})}));
    own.guide.push_back({"toc", "Contents", "toc.xhtml#start"});
    EXPECT_FALSE(AddContentsPage(own));
    EXPECT_EQ(own.pages.size(), 3u);

    // a guide entry naming a page without links does not count
    book::Book linkless = BookWithToc();
    linkless.guide.push_back({"toc", "Contents", "text/ch1.xhtml"});
    EXPECT_TRUE(BuildContentsPage(linkless));
}

}  // namespace
}  // namespace vellumar::lit
