#pragma once
// An HTML table of contents added to the book, as the reading side expects
// one: readers of LIT rebuild the book's contents from the links of the page
// the guide names with type "toc". Its title is in the book's language where
// we know the word, English otherwise.

#include <optional>
#include <string>
#include <string_view>

#include "book/Book.h"

namespace vellumar::lit {

struct ContentsPage {
    book::Page page;             // not linear: it follows the spine
    book::GuideReference guide;  // type "toc"
};

// nullopt when the book has no table of contents, or when its guide already
// names a page of the book that holds links as its contents page.
std::optional<ContentsPage> BuildContentsPage(const book::Book& book);

// Builds the page and appends it to book.pages and book.guide (dropping a
// "toc" guide entry that names no page). Returns whether a page was added.
bool AddContentsPage(book::Book& book);

std::string ContentsTitle(std::string_view language);

}  // namespace vellumar::lit
