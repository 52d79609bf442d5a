#pragma once
// One XHTML page of the book as the LIT writer takes it: the tree with each
// element's style facts, text with its letter-case transform applied, and no
// scripts, fonts or event handlers. Pages that are not well-formed XML go
// through libxml2's lenient HTML parser instead.

#include <set>
#include <string>
#include <vector>

#include "book/Book.h"
#include "epub/Styles.h"
#include "epub/SvgImage.h"

namespace vellumar::epub {

// No real book nests elements this deep; a page that does is refused rather
// than passed on to readers that walk it recursively.
constexpr int kMaxElementDepth = 200;

struct PageInput {
    std::string id;
    std::string path;  // from the archive's root
    bool linear = true;
    std::string bytes;
};

struct PageOutput {
    book::Page page;
    std::set<std::string> images;       // paths of the images it shows
    std::set<std::string> stylesheets;  // paths of the stylesheets it links
    // SVG drawings of the page rendered into PNG pictures beside it (href
    // "<page's folder><page's id>-drawing-N.png"); the page shows each with
    // an <img>. Their ids are left for the book to give.
    std::vector<book::Image> drawings;
};

// SVG drawings go to `drawings`, which finds the pictures they show among the
// book's files; without one they are rendered without pictures. The page's
// stylesheets come through `styles`, which reads each file once for the
// whole book.
// Throws Broken when nothing can be parsed, Declined for an SVG drawing that
// cannot be rendered here (without librsvg), Unsafe for nesting beyond the
// bound, for drawings beyond their limits (see SvgImage.h) and for
// stylesheets beyond theirs (see Styles.h).
PageOutput ReadPage(const PageInput& input, BookStyles& styles, SvgRenderer* drawings = nullptr);

}  // namespace vellumar::epub
