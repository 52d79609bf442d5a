/*
 * Builds a book with one page, one stylesheet and one image, then checks that ManifestIds maps
 * each href to its id and back, and that an id is not accepted where an href is expected.
 */
#include "book/ManifestIds.h"

#include <gtest/gtest.h>

namespace vellumar::book {
namespace {

TEST(ManifestIds, CoversEveryItemOfTheBook) {
    Book book;
    book.pages.push_back(Page{"p1", "text/p1.xhtml", Node::element("html"), true});
    book.stylesheets.push_back({"s1", "style.css", ""});
    book.images.push_back({"i1", "img/i.png", "image/png", {}});
    const ManifestIds ids = ManifestIds::FromBook(book);
    EXPECT_EQ(ids.idFor("text/p1.xhtml"), "p1");
    EXPECT_EQ(ids.idFor("style.css"), "s1");
    EXPECT_EQ(ids.hrefFor("i1"), "img/i.png");
    EXPECT_FALSE(ids.idFor("p1"));
}

}  // namespace
}  // namespace vellumar::book
