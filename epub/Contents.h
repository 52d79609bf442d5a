#pragma once
// The book's table of contents, from the NCX (EPUB 2, and most EPUB 3 books
// for older readers) or else from the EPUB 3 navigation document, whose
// landmarks also stand in for a missing guide.

#include <vector>

#include "book/Book.h"
#include "epub/BookArchive.h"
#include "epub/Package.h"

namespace vellumar::epub {

struct Contents {
    std::vector<book::TocEntry> toc;
    std::vector<book::GuideReference> landmarks;  // from the navigation document
};

// Entries deeper than this are joined to their parent level.
constexpr int kMaxContentsDepth = 32;

// A contents file that is missing or not XML gives no entries rather than a
// failure: the book reads without them.
Contents ReadContents(BookArchive& archive, const Package& package);

}  // namespace vellumar::epub
