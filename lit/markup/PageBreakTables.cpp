/*
 * Walks the pages with the linear ones first and then the rest, and for each break appends to all
 * three tables in step. pb1 gets the break's offset in the section and the position its record
 * starts at in pb2. pb2 gets the parent count followed by the parent offsets, and pb3 gets two
 * flag bits. The bits and used counters carry a partly filled pb3 byte from one page to the next.
 */
#include "lit/markup/PageBreakTables.h"

#include "lit/Bytes.h"

namespace vellumar::lit {
PageBreakTables BuildPageBreakTables(const std::vector<PlacedPage>& pages) {
    std::vector<const PlacedPage*> ordered;
    for (const PlacedPage& p : pages) {
        if (p.linear) {
            ordered.push_back(&p);
        }
    }
    for (const PlacedPage& p : pages) {
        if (!p.linear) {
            ordered.push_back(&p);
        }
    }

    PageBreakTables out;
    std::uint32_t bits = 0;
    int used = 0;
    auto add = [&](const PlacedPage& page, const PageBreak& b) {
        // 01 for every break, 11 when it sits deeper than one element.
        bits = (bits << 2) | 1 | (b.parents.size() > 1 ? 2 : 0);
        used += 2;
        if (used == 8) {
            out.pb3.push_back(static_cast<std::uint8_t>(bits));
            bits = 0;
            used = 0;
        }
        PutU32(out.pb1, page.contentOffset + b.offset);
        PutU32(out.pb1, static_cast<std::uint32_t>(out.pb2.size()));
        PutU32(out.pb2, static_cast<std::uint32_t>(b.parents.size()));
        for (std::uint32_t parent : b.parents) {
            PutU32(out.pb2, parent);
        }
    };
    for (const PlacedPage* page : ordered) {
        if (!page->linear) {
            // A page that is not linear first gets a default break at offset 0 with no parents,
            // which marks its start at contentOffset with flag 01.
            add(*page, PageBreak{});
        }
        for (const PageBreak& b : page->breaks) {
            add(*page, b);
        }
    }
    if (used != 0) {
        // A partial last byte is left-aligned: a single 01 pair becomes 0x40.
        out.pb3.push_back(static_cast<std::uint8_t>(bits << (8 - used)));
    }
    return out;
}

}  // namespace vellumar::lit
