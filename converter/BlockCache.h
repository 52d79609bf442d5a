#pragma once
// Small freed blocks kept for reuse. A book's pages are read one after
// another, and each page builds and frees the same kinds of small blocks by
// the thousand: libxml2's nodes and strings, our own trees and strings.
// glibc's heap keeps only seven freed blocks of each size at hand; the rest
// it files into its bins, and every request of a kilobyte or more makes it
// sort them all out again, about a twentieth of a large book's time. This
// cache keeps freed blocks of up to a kilobyte, one list per size the heap
// makes (16 bytes apart), up to a budget in bytes, and hands them out again
// as they are.
//
// Every block is one the C heap made (malloc): one the cache does not take
// back goes to free(), and any block of the heap may be given to it.

#include <array>
#include <cstddef>

namespace vellumar::converter {

class BlockCache final {
  public:
    static constexpr std::size_t kGrain = 16;
    static constexpr std::size_t kLargest = 1024;  // larger blocks are never kept

    explicit constexpr BlockCache(std::size_t budget) : m_budget(budget) {}
    BlockCache(const BlockCache&) = delete;
    BlockCache& operator=(const BlockCache&) = delete;
    // Frees nothing: a cache that lives as long as its thread is released
    // at the thread's end, after which blocks may still be given back to it.
    ~BlockCache() = default;

    // A block of at least `size` bytes (one for 0), aligned as malloc's;
    // nullptr when the heap has no more.
    void* Take(std::size_t size);
    // Takes back a block of Take(size).
    void Give(void* block, std::size_t size);
    // Takes back a block of the heap whose requested size is not known.
    void GiveUnsized(void* block);
    // Frees every block kept; from then on nothing is kept.
    void Release();

    // What Take makes when it keeps nothing of the size: a block of the
    // heap, made at its size class's full size so that any cache may keep it.
    static void* FromHeap(std::size_t size);

    std::size_t CachedBytes() const { return m_bytes; }

  private:
    struct FreeBlock {
        FreeBlock* next;
    };
    // By the grains a block takes in the heap, its own header word included.
    static constexpr std::size_t kClasses =
        (kLargest + sizeof(std::size_t) + kGrain - 1) / kGrain + 1;

    // Keeps a block that holds at least `cls` grains, or frees it.
    void Keep(void* block, std::size_t cls);

    std::array<FreeBlock*, kClasses> m_lists{};
    std::size_t m_budget;
    std::size_t m_bytes = 0;
};

}  // namespace vellumar::converter
