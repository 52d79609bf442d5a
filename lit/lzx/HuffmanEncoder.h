#pragma once
// Code lengths from symbol frequencies, limited to a maximum length, and the
// canonical codes LZX assigns to them.

#include <cstdint>
#include <span>

namespace vellumar::lit::lzx {

// Fills lengths (same size as freqs) with a prefix code of at most maxLength
// bits. The code is always complete: LZX readers refuse incomplete codes, so
// with fewer than two symbols in use, unused ones are given a length too.
// With allowEmpty and no symbol in use, all lengths stay zero.
void BuildCodeLengths(std::span<const std::uint32_t> freqs, unsigned maxLength,
                      std::span<std::uint8_t> lengths, bool allowEmpty);

// Canonical codes for the lengths (codes of length 0 are left 0).
void AssignCodes(std::span<const std::uint8_t> lengths, std::span<std::uint16_t> codes);

}  // namespace vellumar::lit::lzx
