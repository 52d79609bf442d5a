#pragma once
// The book-wide page break tables /pb1, /pb2 and /pb3, built from every page
// of the spine: linear pages first, then the others, each of those starting
// with a break of its own.

#include <cstdint>
#include <vector>

#include "lit/markup/PageEncoder.h"

namespace vellumar::lit {

struct PlacedPage {
    std::uint32_t contentOffset = 0;  // where the page's content starts in the content section
    bool linear = true;
    std::vector<PageBreak> breaks;  // EncodedPage::pageBreaks
};

struct PageBreakTables {
    std::vector<std::uint8_t> pb1;  // per break: u32 offset in the section, u32 offset into pb2
    std::vector<std::uint8_t> pb2;  // per break: u32 count, then the parents' offsets
    std::vector<std::uint8_t> pb3;  // two bits per break, packed from the high bits
};

// pages in spine order.
PageBreakTables BuildPageBreakTables(const std::vector<PlacedPage>& pages);

}  // namespace vellumar::lit
