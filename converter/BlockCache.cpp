#include "converter/BlockCache.h"

#include <malloc.h>

#include <cstdlib>

namespace vellumar::converter {

namespace {

// glibc's heap puts one word before each block and rounds the whole to 16
// bytes, 32 at least: a block of Holds(c) bytes takes exactly c grains of
// it, so the classes waste nothing against asking the heap directly.
constexpr std::size_t kHeader = sizeof(std::size_t);
constexpr std::size_t kSmallestClass = 2;

constexpr std::size_t ClassOf(std::size_t size) {
    const std::size_t cls = (size + kHeader + BlockCache::kGrain - 1) / BlockCache::kGrain;
    return cls < kSmallestClass ? kSmallestClass : cls;
}

constexpr std::size_t Holds(std::size_t cls) {
    return cls * BlockCache::kGrain - kHeader;
}

}  // namespace

void* BlockCache::Take(std::size_t size) {
    const std::size_t cls = ClassOf(size);
    if (cls < kClasses) {
        if (FreeBlock* block = m_lists[cls]) {
            m_lists[cls] = block->next;
            m_bytes -= cls * kGrain;
            return block;
        }
    }
    return FromHeap(size);
}

void* BlockCache::FromHeap(std::size_t size) {
    const std::size_t cls = ClassOf(size);
    return std::malloc(cls < kClasses ? Holds(cls) : size);
}

void BlockCache::Give(void* block, std::size_t size) {
    Keep(block, ClassOf(size));
}

void BlockCache::GiveUnsized(void* block) {
    if (block == nullptr) {
        return;
    }
    // The heap knows how much the block holds; the largest class it can
    // serve is its own (a block of Take(size) lands in the class it came
    // from).
    Keep(block, (malloc_usable_size(block) + kHeader) / kGrain);
}

void BlockCache::Keep(void* block, std::size_t cls) {
    if (block == nullptr) {
        return;
    }
    const std::size_t bytes = cls * kGrain;
    if (cls < kSmallestClass || cls >= kClasses || m_bytes + bytes > m_budget) {
        std::free(block);
        return;
    }
    auto* kept = static_cast<FreeBlock*>(block);
    kept->next = m_lists[cls];
    m_lists[cls] = kept;
    m_bytes += bytes;
}

void BlockCache::Release() {
    for (FreeBlock*& list : m_lists) {
        while (list != nullptr) {
            FreeBlock* next = list->next;
            std::free(list);
            list = next;
        }
    }
    m_bytes = 0;
    m_budget = 0;
}

}  // namespace vellumar::converter
