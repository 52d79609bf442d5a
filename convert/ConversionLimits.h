#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "process/modProcess.h"

// What one converter run may cost, the same in the window and on the command
// line: processor time, address space and a wall-clock deadline, each a fixed
// part plus a part that grows with the size of the book's file. The figures
// leave room above the largest books measured, our converter's and calibre's
// (which runs in the converter's place, with its limits, for the books ours
// hands on); bench/README.md has the measurements and the reasons.
namespace vellumar::ConversionLimits {

// The limits for a book file of `bytes` bytes.
modProcess::ProcessLimits ForBookSize(std::uint64_t bytes);

// The limits for the book at `path`; a file whose size cannot be read counts
// as empty (it then fails in the converter, well within them).
modProcess::ProcessLimits ForBook(const std::string& path);

// Why a run that `hit` one of `limits` failed: "took longer than N s" with the
// deadline's or the processor time's seconds; "" for LimitHit::None.
std::string Reason(const modProcess::ProcessLimits& limits, modProcess::LimitHit hit);

// For tests: every book gets `limits` instead, until called with nullopt.
void OverrideForTesting(const std::optional<modProcess::ProcessLimits>& limits);

}  // namespace vellumar::ConversionLimits
