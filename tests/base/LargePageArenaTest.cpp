/*
 * Tests LargePageArena, a pmr memory_resource that serves blocks from one large-page-aligned run
 * and sends what does not fit to an upstream resource. CountingResource wraps new_delete_resource
 * and counts each call, so a test sees exactly which allocations and frees left the arena.
 */
#include "base/LargePageArena.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory_resource>
#include <utility>
#include <vector>

namespace vellumar {
namespace {

// Counts what reaches it, so that a test sees which blocks left the arena.
class CountingResource final : public std::pmr::memory_resource {
  public:
    int allocated = 0;
    int freed = 0;

  private:
    void* do_allocate(std::size_t bytes, std::size_t alignment) override {
        ++allocated;
        return std::pmr::new_delete_resource()->allocate(bytes, alignment);
    }
    void do_deallocate(void* block, std::size_t bytes, std::size_t alignment) override {
        ++freed;
        std::pmr::new_delete_resource()->deallocate(block, bytes, alignment);
    }
    bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override {
        return this == &other;
    }
};

std::uintptr_t Address(const void* p) {
    return reinterpret_cast<std::uintptr_t>(p);
}

TEST(LargePageArena, HandsOutAlignedDisjointBlocksFromOneLargePageAlignedRun) {
    CountingResource upstream;
    LargePageArena arena(100'000, &upstream);
    // A request for 100000 bytes rounds up to one whole large page.
    ASSERT_EQ(arena.Capacity(), kLargePageSize);  // rounded up to a whole large page

    const std::vector<std::pair<std::size_t, std::size_t>> asks = {
        {3, 1}, {64, 64}, {5000, 4096}, {1, 1}, {70'000, 8}, {16, 16}};
    std::vector<std::pair<std::uintptr_t, std::size_t>> blocks;
    for (const auto& [bytes, alignment] : asks) {
        void* block = arena.allocate(bytes, alignment);
        EXPECT_EQ(Address(block) % alignment, 0U) << bytes;
        blocks.emplace_back(Address(block), bytes);
    }
    const std::uintptr_t begin = blocks.front().first;
    EXPECT_EQ(begin % kLargePageSize, 0U);
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        EXPECT_LE(blocks[i].first + blocks[i].second, begin + arena.Capacity());
        if (i > 0) {
            // Each block starts at or after the end of the previous one, so blocks never overlap.
            EXPECT_GE(blocks[i].first, blocks[i - 1].first + blocks[i - 1].second) << i;
        }
    }
    // Fresh mapped memory reads as zeros and takes writes everywhere.
    auto* bytes = static_cast<unsigned char*>(arena.allocate(4096, 1));
    EXPECT_EQ(bytes[0], 0);
    EXPECT_EQ(bytes[4095], 0);
    bytes[4095] = 7;
    // Everything so far fitted, so upstream saw no call.
    EXPECT_EQ(upstream.allocated, 0);
}

TEST(LargePageArena, WhatDoesNotFitGoesUpstreamAndComesBackThere) {
    CountingResource upstream;
    {
        LargePageArena arena(kLargePageSize, &upstream);
        // This leaves 104 bytes in the run, too few for the next 1000-byte ask, which goes
        // upstream.
        void* most = arena.allocate(kLargePageSize - 104, 8);
        void* over = arena.allocate(1000, 8);
        EXPECT_EQ(upstream.allocated, 1);
        EXPECT_TRUE(Address(over) < Address(most) ||
                    Address(over) >= Address(most) + kLargePageSize);
        void* fits = arena.allocate(64, 8);  // what is left still serves
        // 64 bytes fit in the 104 left, placed right after the first block, whose end is
        // 8-aligned.
        EXPECT_EQ(Address(fits), Address(most) + kLargePageSize - 104);
        arena.deallocate(over, 1000, 8);
        EXPECT_EQ(upstream.freed, 1);
        // Freeing an arena block does not reach upstream; only the upstream block was handed back.
        arena.deallocate(most, kLargePageSize - 104, 8);  // an arena block: stays
        EXPECT_EQ(upstream.freed, 1);
    }
    // With capacity 0 every allocation goes upstream, which raises both counts to 2.
    LargePageArena none(0, &upstream);
    EXPECT_EQ(none.Capacity(), 0U);
    void* block = none.allocate(32, 8);
    none.deallocate(block, 32, 8);
    EXPECT_EQ(upstream.allocated, 2);
    EXPECT_EQ(upstream.freed, 2);
}

}  // namespace
}  // namespace vellumar
