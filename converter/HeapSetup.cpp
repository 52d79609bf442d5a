#include "converter/HeapSetup.h"

#include "base/LargePageArena.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace vellumar::converter {
namespace {

// What the heap grows by at a time; a book's whole work usually fits.
constexpr int kHeapStep = 64 << 20;
// Blocks below this come from the heap (the largest value malloc takes).
constexpr int kMapThreshold = 32 << 20;
// The start of the heap that stays in small pages: all a small book touches,
// so that its peak is not rounded up to whole large pages.
constexpr std::size_t kSmallPagedHeap = std::size_t{8} << 20;

// How far beyond the heap's top KeepHeapAhead makes pages ready.
constexpr std::size_t kReadyAhead = std::size_t{256} << 10;
constexpr std::size_t kSmallPage = 4096;

// The heap's pages made ready so far: [start, s_readyUpTo).
std::uintptr_t s_readyUpTo = 0;
std::uintptr_t s_smallPagedEnd = 0;

}  // namespace

void KeepHeapAhead() {
    if (s_readyUpTo == 0) {
        return;
    }
    // The top chunk is the heap's untouched end: what lies below it has been
    // handed out. (mallinfo2 walks the free lists, a few microseconds.)
    const auto brk = reinterpret_cast<std::uintptr_t>(sbrk(0));
    const std::uintptr_t top = brk - mallinfo2().keepcost;
    const std::uintptr_t want = std::min(s_smallPagedEnd, (top + kReadyAhead) & ~(kSmallPage - 1));
    if (want < s_readyUpTo + kReadyAhead / 2) {
        return;
    }
    // NOLINTNEXTLINE(performance-no-int-to-ptr): an address rounded to a page, from sbrk
    void* const from = reinterpret_cast<void*>(s_readyUpTo);
    if (madvise(from, want - s_readyUpTo, MADV_POPULATE_WRITE) != 0 || want == s_smallPagedEnd) {
        // A kernel without it, or the rest of the heap is in large pages,
        // whose first touch is one trap each anyway: done.
        s_readyUpTo = 0;
        return;
    }
    s_readyUpTo = want;
}

void PrepareHeapForOneRun() {
    // Worker threads take their blocks from the same prepared heap.
    mallopt(M_ARENA_MAX, 1);
    mallopt(M_MMAP_THRESHOLD, kMapThreshold);
    mallopt(M_TOP_PAD, kHeapStep);
    // Freed memory stays for the next block: the process ends soon anyway.
    mallopt(M_TRIM_THRESHOLD, kHeapStep * 4);

    // Grow the heap by a step now (a block larger than what is left of it
    // makes it grow) and ask for large pages over the new part.
    void* block = std::malloc(kHeapStep / 4);
    if (block == nullptr) {
        return;
    }
    const auto begin =
        (reinterpret_cast<std::uintptr_t>(block) + kSmallPagedHeap + kLargePageSize - 1) &
        ~(kLargePageSize - 1);
    const auto end = reinterpret_cast<std::uintptr_t>(sbrk(0)) & ~(kLargePageSize - 1);
    s_readyUpTo = (reinterpret_cast<std::uintptr_t>(block) + kSmallPage - 1) & ~(kSmallPage - 1);
    s_smallPagedEnd = std::min(begin, end);
    if (end > begin) {
        // A kernel without transparent large pages refuses; nothing else changes.
        // NOLINTNEXTLINE(performance-no-int-to-ptr): an address rounded to a page, from sbrk
        (void)madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
    }
    std::free(block);
}

}  // namespace vellumar::converter
