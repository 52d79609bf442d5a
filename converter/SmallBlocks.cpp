#include "converter/SmallBlocks.h"

#include "base/Sanitizers.h"
#include "converter/BlockCache.h"

#include <libxml/xmlmemory.h>

#include <cstdlib>
#include <cstring>
#include <new>

namespace vellumar::converter {

#if VELLUMAR_ADDRESS_SANITIZED

void CacheSmallBlocksOfXml() {}

void ReleaseSmallBlocks() {}

std::size_t SmallBlocksCached() {
    return 0;
}

#else

namespace {

// Enough for the small blocks of a page of the MathML textbook, the largest
// trees seen (a megabyte kept left a tenth of its gain there, four or eight
// take all of it); held back from the heap until the pages are read.
constexpr std::size_t kBudget = std::size_t{4} << 20;

// The thread's cache is made in place on first use and ended by EndOfThread;
// both are plain data, so that a block freed after the end (by another
// thread-local object's destructor, say) finds a valid state: no cache.
struct ThreadState {
    BlockCache* cache = nullptr;
    bool ended = false;
};
thread_local ThreadState t_state;
alignas(BlockCache) thread_local unsigned char t_storage[sizeof(BlockCache)];

struct EndOfThread {
    EndOfThread() = default;
    EndOfThread(const EndOfThread&) = delete;
    EndOfThread& operator=(const EndOfThread&) = delete;
    ~EndOfThread() {
        if (t_state.cache != nullptr) {
            t_state.cache->Release();
            t_state.cache->~BlockCache();
            t_state.cache = nullptr;
        }
        t_state.ended = true;
    }
};

BlockCache* Cache() {
    if (t_state.cache != nullptr || t_state.ended) {
        return t_state.cache;
    }
    // Its first use registers the end of the thread (which allocates with
    // malloc, not through here).
    thread_local EndOfThread end;
    (void)end;
    t_state.cache = new (t_storage) BlockCache(kBudget);
    return t_state.cache;
}

void* Take(std::size_t size) {
    BlockCache* cache = Cache();
    return cache != nullptr ? cache->Take(size) : BlockCache::FromHeap(size);
}

void GiveUnsized(void* block) {
    BlockCache* cache = Cache();
    if (cache != nullptr) {
        cache->GiveUnsized(block);
    } else {
        std::free(block);
    }
}

void* XmlRealloc(void* block, std::size_t size) {
    return std::realloc(block, size);
}

char* XmlStrdup(const char* text) {
    const std::size_t size = std::strlen(text) + 1;
    void* copy = Take(size);
    if (copy != nullptr) {
        std::memcpy(copy, text, size);
    }
    return static_cast<char*>(copy);
}

}  // namespace

void CacheSmallBlocksOfXml() {
    xmlMemSetup(GiveUnsized, Take, XmlRealloc, XmlStrdup);
}

void ReleaseSmallBlocks() {
    if (BlockCache* cache = Cache()) {
        cache->Release();
    }
}

std::size_t SmallBlocksCached() {
    const BlockCache* cache = Cache();
    return cache != nullptr ? cache->CachedBytes() : 0;
}

#endif

}  // namespace vellumar::converter

#if !VELLUMAR_ADDRESS_SANITIZED

// The replaceable allocation functions; the array and nothrow forms of the
// standard library call these.
void* operator new(std::size_t size) {
    for (;;) {
        if (void* block = vellumar::converter::Take(size)) {
            return block;
        }
        const std::new_handler handler = std::get_new_handler();
        if (handler == nullptr) {
            throw std::bad_alloc();
        }
        handler();
    }
}

void operator delete(void* block) noexcept {
    vellumar::converter::GiveUnsized(block);
}

void operator delete(void* block, std::size_t size) noexcept {
    if (block == nullptr) {
        return;
    }
    vellumar::converter::BlockCache* cache = vellumar::converter::Cache();
    if (cache != nullptr) {
        cache->Give(block, size);
    } else {
        std::free(block);
    }
}

#endif
