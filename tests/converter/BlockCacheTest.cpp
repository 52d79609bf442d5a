#include "converter/BlockCache.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace vellumar::converter {
namespace {

// A cache that gives its blocks back to the heap when the test ends.
struct TestCache {
    explicit TestCache(std::size_t budget) : cache(budget) {}
    TestCache(const TestCache&) = delete;
    TestCache& operator=(const TestCache&) = delete;
    ~TestCache() { cache.Release(); }
    BlockCache cache;
};

// Takes a block and fills all of it, so that the sanitizer's heap catches a
// block smaller than asked for.
void* Filled(BlockCache& cache, std::size_t size) {
    void* block = cache.Take(size);
    EXPECT_NE(block, nullptr);
    std::memset(block, 0xA5, size);
    return block;
}

TEST(BlockCache, AFreedBlockServesTheNextRequestOfItsSizeWhetherItsSizeIsKnownOrNot) {
    for (const std::size_t size : {0, 1, 8, 9, 24, 25, 40, 100, 1000, 1024}) {
        SCOPED_TRACE(size);
        TestCache t(1 << 20);
        void* block = Filled(t.cache, size);
        t.cache.Give(block, size);
        EXPECT_GT(t.cache.CachedBytes(), size);
        void* again = Filled(t.cache, size);
        EXPECT_EQ(again, block);
        EXPECT_EQ(t.cache.CachedBytes(), 0U);
        // libxml2 frees without a size: the heap's own record of the block
        // must put it back where it came from.
        t.cache.GiveUnsized(again);
        EXPECT_EQ(Filled(t.cache, size), block);
        t.cache.Give(block, size);
    }
}

TEST(BlockCache, ABlockNeverServesALargerSize) {
    TestCache t(1 << 20);
    void* small = Filled(t.cache, 24);
    t.cache.Give(small, 24);
    void* larger = Filled(t.cache, 25);
    EXPECT_NE(larger, small);
    t.cache.Give(larger, 25);
    void* unsized = Filled(t.cache, 40);
    t.cache.GiveUnsized(unsized);
    void* largerStill = Filled(t.cache, 41);
    EXPECT_NE(largerStill, unsized);
    t.cache.Give(largerStill, 41);
}

TEST(BlockCache, KeepsNoMoreThanItsBudgetAndNoLargeBlocks) {
    constexpr std::size_t kSize = 100;
    TestCache t(std::size_t{3} * 112);  // three blocks of 100 bytes, 112 in the heap each
    std::vector<void*> blocks;
    for (int i = 0; i < 5; ++i) {
        blocks.push_back(Filled(t.cache, kSize));
    }
    for (void* block : blocks) {
        t.cache.Give(block, kSize);
    }
    EXPECT_EQ(t.cache.CachedBytes(), 3 * 112U);

    void* large = Filled(t.cache, BlockCache::kLargest + 100);
    t.cache.Give(large, BlockCache::kLargest + 100);
    EXPECT_EQ(t.cache.CachedBytes(), 3 * 112U);
}

TEST(BlockCache, KeepsNothingOnceReleased) {
    TestCache t(1 << 20);
    void* block = Filled(t.cache, 64);
    t.cache.Give(block, 64);
    t.cache.Release();
    EXPECT_EQ(t.cache.CachedBytes(), 0U);
    t.cache.Give(Filled(t.cache, 64), 64);
    t.cache.GiveUnsized(Filled(t.cache, 64));
    EXPECT_EQ(t.cache.CachedBytes(), 0U);
}

}  // namespace
}  // namespace vellumar::converter
