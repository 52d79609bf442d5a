#pragma once
// A page in LIT's binary token form: what goes into /data/<id>/content, the
// anchor tables /data/<id>/ahc and /data/<id>/aht, and the page breaks that
// feed the book's /pb1../pb3 tables.
//
// Text is written as readers expect it: runs of white space collapsed outside
// preserved blocks, white space between blocks dropped. Links to items of
// the book become manifest ids (see EncodeLink). The encoding never fails:
// bad UTF-8 becomes U+FFFD and NUL characters are dropped.

#include <cstdint>
#include <string>
#include <vector>

#include "book/Book.h"
#include "book/ManifestIds.h"

namespace vellumar::lit {

struct PageBreak {
    std::uint32_t offset = 0;  // in the page's content
    std::vector<std::uint32_t>
        parents;  // content offsets of the enclosing elements, outermost first
    bool operator==(const PageBreak&) const = default;
};

// An element carrying an id or name attribute, and where its tag starts.
struct Anchor {
    std::string name;
    std::uint32_t offset = 0;
    bool operator==(const Anchor&) const = default;
};

struct EncodedPage {
    std::vector<std::uint8_t> content;
    std::vector<Anchor> anchors;
    std::vector<std::uint8_t> ahc;  // the anchor table as stored
    std::vector<std::uint8_t> aht;
    std::vector<PageBreak> pageBreaks;
};

EncodedPage EncodePage(const book::Page& page, const book::ManifestIds& ids);

}  // namespace vellumar::lit
