#include "converter/HeapSetup.h"

#include "base/LargePageArena.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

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

}  // namespace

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
    if (end > begin) {
        // A kernel without transparent large pages refuses; nothing else changes.
        // NOLINTNEXTLINE(performance-no-int-to-ptr): an address rounded to a page, from sbrk
        (void)madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
    }
    std::free(block);
}

}  // namespace vellumar::converter
