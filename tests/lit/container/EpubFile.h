#pragma once
// Writes a test Book as a small EPUB 2 (XHTML pages, stylesheet, images,
// OPF with spine and cover, NCX from the book's contents), so that calibre's
// own LIT writer can be given the same book as ours.

#include <string>

#include "book/Book.h"

namespace vellumar::lit::test {

// Builds the EPUB in `folder` and returns its path; "" when zip failed.
std::string WriteEpub(const book::Book& book, const std::string& folder);

}  // namespace vellumar::lit::test
