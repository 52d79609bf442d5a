#include "converter/HeapSetup.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "base/Sanitizers.h"

namespace vellumar::converter {
namespace {

struct Residence {
    std::size_t resident = 0;
    std::size_t pages = 0;  // the whole pages inside the block
};

Residence ResidentPages(const void* block, std::size_t size) {
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto begin = (reinterpret_cast<std::uintptr_t>(block) + page - 1) & ~(page - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(block) + size) & ~(page - 1);
    Residence out;
    out.pages = (end - begin) / page;
    std::vector<unsigned char> resident(out.pages);
    // NOLINTNEXTLINE(performance-no-int-to-ptr): a page-aligned address within the block
    if (mincore(reinterpret_cast<void*>(begin), end - begin, resident.data()) != 0) {
        ADD_FAILURE() << "mincore failed";
        return out;
    }
    for (const unsigned char r : resident) {
        out.resident += r & 1U;
    }
    return out;
}

// The test process's heap is the converter's from here on, as in its main.
TEST(HeapSetup, PagesJustAboveTheHeapsTopAreReadyBeforeTheyAreTouched) {
    if (kAddressSanitized) {
        GTEST_SKIP() << "the sanitizer's heap is not the system's";
    }
    PrepareHeapForOneRun();
    constexpr std::size_t kBlock = 64 << 10;
    void* before = std::malloc(kBlock);  // from the untouched top of the heap
    ASSERT_NE(before, nullptr);
    EXPECT_EQ(ResidentPages(before, kBlock).resident, 0U) << "fresh heap pages are not resident";

    KeepHeapAhead();
    const Residence now = ResidentPages(before, kBlock);
    EXPECT_GT(now.pages, 0U);
    EXPECT_EQ(now.resident, now.pages);
    void* next = std::malloc(kBlock);  // within the ready stretch above the top
    ASSERT_NE(next, nullptr);
    const Residence ahead = ResidentPages(next, kBlock);
    EXPECT_EQ(ahead.resident, ahead.pages);
    std::free(next);
    std::free(before);
}

}  // namespace
}  // namespace vellumar::converter
