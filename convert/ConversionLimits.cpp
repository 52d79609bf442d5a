#include "convert/ConversionLimits.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>

namespace vellumar::ConversionLimits {

namespace {

constexpr std::uint64_t kMegabyte = std::uint64_t{1024} * 1024;

// See bench/README.md, "What one book may cost".
constexpr std::uint64_t kBaseCpuSeconds = 120;
constexpr std::uint64_t kCpuSecondsPerMegabyte = 30;
// The largest books are pictures, which cost little time per megabyte: an
// hour of processor time is past the text of any real book.
constexpr std::uint64_t kMostCpuSeconds = 3600;
constexpr std::uint64_t kBaseMemoryMegabytes = 4096;
constexpr std::uint64_t kMemoryMegabytesPerMegabyte = 16;
// The wall clock allows for a machine busy with other converters (several at
// once on fewer cores) and for a book that waits on the disk.
constexpr std::uint64_t kDeadlinePerCpuSecond = 3;

std::optional<modProcess::ProcessLimits>& Override() {
    static std::optional<modProcess::ProcessLimits> fixed;
    return fixed;
}

}  // namespace

modProcess::ProcessLimits ForBookSize(std::uint64_t bytes) {
    if (Override()) {
        return *Override();
    }
    // Whole megabytes, rounded up, so that every book pays for what it holds.
    const std::uint64_t megabytes = (bytes + kMegabyte - 1) / kMegabyte;
    modProcess::ProcessLimits limits;
    limits.cpuSeconds =
        std::min(kBaseCpuSeconds + kCpuSecondsPerMegabyte * megabytes, kMostCpuSeconds);
#ifndef __SANITIZE_ADDRESS__
    limits.memoryMegabytes = kBaseMemoryMegabytes + kMemoryMegabytesPerMegabyte * megabytes;
#else
    // A converter built with the address sanitizer reserves terabytes for
    // its shadow memory as it starts: under any bound it could not start.
#endif
    limits.deadline = std::chrono::seconds(kDeadlinePerCpuSecond * limits.cpuSeconds);
    return limits;
}

modProcess::ProcessLimits ForBook(const std::string& path) {
    struct stat info {};
    const bool known = ::stat(path.c_str(), &info) == 0 && info.st_size > 0;
    return ForBookSize(known ? std::uint64_t(info.st_size) : 0);
}

std::string Reason(const modProcess::ProcessLimits& limits, modProcess::LimitHit hit) {
    using modProcess::LimitHit;
    if (hit == LimitHit::None) {
        return {};
    }
    const std::uint64_t seconds =
        hit == LimitHit::Deadline
            ? std::uint64_t(std::chrono::ceil<std::chrono::seconds>(limits.deadline).count())
            : limits.cpuSeconds;
    return "took longer than " + std::to_string(seconds) + " s";
}

void OverrideForTesting(const std::optional<modProcess::ProcessLimits>& limits) {
    Override() = limits;
}

}  // namespace vellumar::ConversionLimits
