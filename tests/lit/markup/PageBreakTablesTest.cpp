/*
 * Checks BuildPageBreakTables, which turns breaks placed at content offsets into three tables: pb1
 * pairs each break offset with the byte offset of its entry in pb2, pb2 holds a parent count and
 * then the parents, and pb3 packs two bits per break.
 */
#include "lit/markup/PageBreakTables.h"

#include <gtest/gtest.h>

namespace vellumar::lit {
namespace {

std::vector<std::uint8_t> U32s(std::initializer_list<std::uint32_t> values) {
    std::vector<std::uint8_t> out;
    for (std::uint32_t v : values) {
        for (int i = 0; i < 4; ++i) {
            out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
        }
    }
    return out;
}

TEST(PageBreakTables, LinearPagesFirstEachOtherPageOpensWithABreak) {
    const std::vector<PlacedPage> spine = {
        {0, true, {{10, {0}}, {20, {0, 5}}}},
        {100, false, {{7, {0}}}},
        {50, true, {}},
    };
    const PageBreakTables t = BuildPageBreakTables(spine);
    // The pb2 entries take 8, 12, 4 and 8 bytes, giving the offsets 0, 8, 20 and 24. The
    // non-linear page at 100 gets an opening break with no parents, and its break at 7 becomes
    // 107.
    EXPECT_EQ(t.pb1, U32s({10, 0, 20, 8, 100, 20, 107, 24}));
    EXPECT_EQ(t.pb2, U32s({1, 0, 2, 0, 5, 0, 1, 0}));
    // 01 per break, 11 for the one two elements deep, packed from the top
    EXPECT_EQ(t.pb3, (std::vector<std::uint8_t>{0x75}));
}

TEST(PageBreakTables, BitsOfAnUnfinishedByteSitHigh) {
    const std::vector<PlacedPage> spine = {
        {0, true, {{1, {}}, {2, {}}, {3, {}}, {4, {}}, {5, {0, 1, 2}}}},
    };
    const PageBreakTables t = BuildPageBreakTables(spine);
    // Four 01 pairs fill 0x55; the fifth break, with three parents, is 11, padded below as 0xC0.
    EXPECT_EQ(t.pb3, (std::vector<std::uint8_t>{0x55, 0xC0}));
    EXPECT_EQ(t.pb1.size(), 5u * 8);
    EXPECT_EQ(t.pb2, U32s({0, 0, 0, 0, 3, 0, 1, 2}));
}

TEST(PageBreakTables, NoBreaksNoTables) {
    const PageBreakTables t = BuildPageBreakTables({{0, true, {}}});
    EXPECT_TRUE(t.pb1.empty());
    EXPECT_TRUE(t.pb2.empty());
    EXPECT_TRUE(t.pb3.empty());
}

}  // namespace
}  // namespace vellumar::lit
