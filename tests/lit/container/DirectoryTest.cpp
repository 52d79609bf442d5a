// Directory chunks: entries come back from the chunks as they went in, the
// chunks keep their fixed sizes, and the index chunk appears exactly when
// there is more than one leaf.
#include <gtest/gtest.h>

#include <algorithm>

#include "lit/Directory.h"
#include "lit/Format.h"

namespace vellumar::lit {
namespace {

// Names run item0 to item(count-1) in scrambled order. i * 7919 % count visits each number below
// count once, because 7919 is prime and larger than every count used. BuildDirectory therefore has
// to sort. Offsets and sizes grow with i, so entries can be told apart.
std::vector<DirectoryEntry> MakeEntries(std::size_t count) {
    std::vector<DirectoryEntry> entries;
    for (std::size_t i = 0; i < count; ++i) {
        entries.push_back(
            {"/data/item" + std::to_string(i * 7919 % count), 0, i * 1000003, i * 131});
    }
    return entries;
}

// Concatenates the entries of each leaf in chunk order. A leaf that fails to parse is reported and
// skipped.
std::vector<DirectoryEntry> ParseAll(const DirectoryChunks& chunks) {
    std::vector<DirectoryEntry> all;
    for (const Bytes& leaf : chunks.leaves) {
        auto parsed = ParseDirectoryChunk(leaf);
        EXPECT_TRUE(parsed);
        if (parsed) {
            all.insert(all.end(), parsed->begin(), parsed->end());
        }
    }
    return all;
}

std::string IndexNames(const Bytes& index) {
    // Entries between the 16-byte header and the free space.
    const std::size_t used = index.size() - 16 - GetU32(index, 4);
    ByteCursor cursor(std::span<const std::uint8_t>(index).subspan(16, used));
    std::string names;
    // Each index entry is an encoded length, the name bytes and an encoded leaf number. The
    // chained checks carry the first error forward and stop the loop there. Each entry gives
    // "name@leaf ".
    while (cursor.Remaining() > 0) {
        const auto size = cursor.EncInt();
        const auto name = size ? cursor.Take(*size) : size.Error();
        const auto chunk = name ? cursor.EncInt() : name.Error();
        if (!chunk) {
            break;
        }
        names += std::string(name->begin(), name->end()) + "@" + std::to_string(*chunk) + " ";
    }
    return names;
}

TEST(LitDirectoryTest, EntriesComeBackSortedFromFixedSizeChunks) {
    for (std::size_t count : {1u, 5u, 6u, 300u, 2000u}) {
        SCOPED_TRACE(count);
        const auto entries = MakeEntries(count);
        auto built = BuildDirectory(entries);
        ASSERT_TRUE(built);
        const auto& chunks = built.Value();
        for (const Bytes& leaf : chunks.leaves) {
            EXPECT_EQ(leaf.size(), kDirectoryChunkSize);
        }
        EXPECT_EQ(chunks.countChunk.size(), kCountChunkSize);
        EXPECT_EQ(chunks.index.empty(), chunks.leaves.size() == 1);

        const auto back = ParseAll(chunks);
        ASSERT_EQ(back.size(), entries.size());
        // Plain case-sensitive order is enough here because every generated name is lower case, so
        // it matches the builder's case-free order.
        auto sorted = entries;
        std::sort(sorted.begin(), sorted.end(),
                  [](const auto& a, const auto& b) { return a.name < b.name; });
        for (std::size_t i = 0; i < back.size(); ++i) {
            EXPECT_EQ(back[i].name, sorted[i].name);
            EXPECT_EQ(back[i].offset, sorted[i].offset);
            EXPECT_EQ(back[i].size, sorted[i].size);
        }
        std::size_t counted = 0;
        // leafCounts must add up to every entry, with none lost or counted twice.
        for (std::uint32_t c : chunks.leafCounts) {
            counted += c;
        }
        EXPECT_EQ(counted, entries.size());
    }
}

TEST(LitDirectoryTest, IndexNamesTheFirstEntryOfEachLeaf) {
    auto built = BuildDirectory(MakeEntries(2000));
    ASSERT_TRUE(built);
    const auto& chunks = built.Value();
    ASSERT_GT(chunks.leaves.size(), 2u);
    EXPECT_EQ(chunks.index.size(), kDirectoryChunkSize);
    std::string expected;
    for (std::size_t i = 0; i < chunks.leaves.size(); ++i) {
        auto parsed = ParseDirectoryChunk(chunks.leaves[i]);
        expected += parsed.Value().front().name + "@" + std::to_string(i) + " ";
        // Leaves are chained: previous and next chunk numbers.
        EXPECT_EQ(GetU64(chunks.leaves[i], 16), i == 0 ? kNone : i - 1);
        EXPECT_EQ(GetU64(chunks.leaves[i], 24), i + 1 == chunks.leaves.size() ? kNone : i + 1);
    }
    EXPECT_EQ(IndexNames(chunks.index), expected);
    // Index chunks carry no entries of their own.
    auto fromIndex = ParseDirectoryChunk(chunks.index);
    EXPECT_TRUE(fromIndex.Value().empty());
}

TEST(LitDirectoryTest, SortsWithoutRegardToCase) {
    auto built =
        BuildDirectory({{"/b", 0, 0, 0}, {"/A", 0, 0, 0}, {"/a0", 0, 0, 0}, {"::x", 0, 0, 0}});
    const auto back = ParseAll(built.Value());
    ASSERT_EQ(back.size(), 4u);
    // "/A" sorts before "/a0" because, ignoring case, "a" is a prefix of "a0". "::x" comes last
    // because ':' (0x3A) sorts after '/' (0x2F).
    EXPECT_EQ(back[0].name, "/A");
    EXPECT_EQ(back[1].name, "/a0");
    EXPECT_EQ(back[2].name, "/b");
    EXPECT_EQ(back[3].name, "::x");
}

TEST(LitDirectoryTest, DamagedChunksGiveErrors) {
    auto built = BuildDirectory(MakeEntries(40));
    const Bytes good = built.Value().leaves.front();
    struct Case {
        const char* what;
        void (*damage)(Bytes&);
    };
    // The free space sits at bytes 4 and 5, so 0xffff exceeds the chunk. The entry count is in the
    // last two bytes. The first entry's name length is at byte 48, where entries start.
    const Case cases[] = {
        {"free space larger than the chunk", [](Bytes& c) { c[4] = 0xff, c[5] = 0xff; }},
        {"count larger than the entries",
         [](Bytes& c) { c[c.size() - 2] = 0xff, c[c.size() - 1] = 0x00; }},
        {"name length past the end", [](Bytes& c) { c[48] = 0x7f; }},
        {"unterminated number",
         [](Bytes& c) {
             // The 50 are the 48 header bytes plus the 2 count bytes at the end. Filling the whole
             // entry area with 0xff leaves no byte that ends a number.
             const std::size_t used = c.size() - 50 - GetU32(c, 4);
             std::fill(c.begin() + 48, c.begin() + 48 + static_cast<std::ptrdiff_t>(used), 0xff);
         }},
    };
    for (const Case& c : cases) {
        Bytes chunk = good;
        c.damage(chunk);
        EXPECT_FALSE(ParseDirectoryChunk(chunk)) << c.what;
    }
    // An empty entry list is refused outright.
    EXPECT_FALSE(BuildDirectory({}));
}

}  // namespace
}  // namespace vellumar::lit
