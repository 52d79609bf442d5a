/*
 * Checks ConversionLimits, which sizes the limits for one conversion process from the size of the
 * book. ForBookSize works from a byte count, and ForBook measures a file on disk and then applies
 * the same rule. Reason turns the limit a process passed into words for the user.
 */
#include "convert/ConversionLimits.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "tests/support/TempDir.h"

namespace vellumar {
namespace {

using namespace std::chrono_literals;
using modProcess::LimitHit;
using modProcess::ProcessLimits;

constexpr std::uint64_t kMegabyte = 1024 * 1024;
#ifdef __SANITIZE_ADDRESS__
// Under AddressSanitizer no memory limit is expected at all; the limit reads as 0.
constexpr bool kMemoryBounded = false;  // the sanitizer's shadow memory needs terabytes
#else
constexpr bool kMemoryBounded = true;
#endif

// The table fits n started megabytes as follows: processor time is 120 + 30·n seconds, capped at
// 3600; memory is 4096 + 16·n MB; the deadline is three times the processor time. For 116 MB: 120
// + 3480 = 3600 s, 4096 + 1856 = 5952 MB, and 10800 s.
TEST(ConversionLimitsTest, LimitsGrowWithTheBooksSize) {
    struct Case {
        std::uint64_t bytes;
        std::uint64_t cpuSeconds;
        std::uint64_t memoryMegabytes;
        std::chrono::milliseconds deadline;
    } cases[] = {
        {0, 120, 4096, 360s},
        // A started megabyte counts whole.
        {1, 150, 4112, 450s},
        {kMegabyte, 150, 4112, 450s},
        {kMegabyte + 1, 180, 4128, 540s},
        // Processor time stops at an hour; memory goes on growing.
        {116 * kMegabyte, 3600, 5952, 10800s},
        {225 * kMegabyte, 3600, 7696, 10800s},
    };
    for (const Case& c : cases) {
        const ProcessLimits limits = ConversionLimits::ForBookSize(c.bytes);
        EXPECT_EQ(limits.cpuSeconds, c.cpuSeconds) << c.bytes;
        EXPECT_EQ(limits.memoryMegabytes, kMemoryBounded ? c.memoryMegabytes : 0) << c.bytes;
        EXPECT_EQ(limits.deadline, c.deadline) << c.bytes;
    }
}

TEST(ConversionLimitsTest, BookFileIsMeasuredBySize) {
    test::TempDir dir;
    // One byte over a megabyte makes two started megabytes, so the file must get the same limits
    // as that size.
    const std::string book = dir.WriteFile("book.epub", std::string(kMegabyte + 1, 'x'));
    EXPECT_EQ(ConversionLimits::ForBook(book).cpuSeconds,
              ConversionLimits::ForBookSize(kMegabyte + 1).cpuSeconds);
    // A book that cannot be read gets the limits of an empty one.
    EXPECT_EQ(ConversionLimits::ForBook(dir / "missing.epub").cpuSeconds,
              ConversionLimits::ForBookSize(0).cpuSeconds);
}

// A passed deadline and passed processor time are worded alike, each naming its own limit; when no
// limit was hit the reason is empty.
TEST(ConversionLimitsTest, ReasonNamesTheLimitThatWasPassed) {
    const ProcessLimits limits{.cpuSeconds = 150, .memoryMegabytes = 4112, .deadline = 450s};
    EXPECT_EQ(ConversionLimits::Reason(limits, LimitHit::Deadline), "took longer than 450 s");
    EXPECT_EQ(ConversionLimits::Reason(limits, LimitHit::CpuTime), "took longer than 150 s");
    EXPECT_EQ(ConversionLimits::Reason(limits, LimitHit::None), "");
    // Part of a second counts as one.
    EXPECT_EQ(ConversionLimits::Reason({.deadline = 200ms}, LimitHit::Deadline),
              "took longer than 1 s");
}

}  // namespace
}  // namespace vellumar
