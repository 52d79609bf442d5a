#pragma once
// What a match is worth, in sixteenths of a bit: the literals it replaces,
// priced from the window's byte statistics, less an estimate of the match's
// own symbols. Repeated offsets come cheap, which is what makes the parse
// favour LZX's three of them.

#include "lit/lzx/LzxFormat.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory_resource>
#include <vector>

namespace vellumar::lit::lzx {

class CostModel final {
  public:
    // The running prices of the frame being parsed (32 K of them, 128 KB)
    // come from `memory`.
    explicit CostModel(std::pmr::memory_resource* memory = std::pmr::get_default_resource())
        : m_literalCost(memory) {}

    // Prices the literals of a window from its byte frequencies.
    void Reset(const std::uint8_t* data, std::size_t size);
    // Readies the prices of the window's bytes in [start, end), the frame
    // being parsed (matches stay within one).
    void StartFrame(std::size_t start, std::size_t end);

    // Bits saved by coding [pos, pos + length) as a match at `offset` rather
    // than as literals, given the repeated offsets in force; the span lies
    // in the current frame.
    // Inline: the parser asks it for every candidate at every position.
    int Gain(std::size_t pos, unsigned length, std::uint32_t offset,
             const std::array<std::uint32_t, 3>& reps) const {
        const std::size_t at = pos - m_frameStart;
        return static_cast<int>(m_literalCost[at + length] - m_literalCost[at]) -
               MatchCost(length, offset, reps);
    }

  private:
    // Estimates, in bits: a repeated offset's main symbol, and what a
    // literal costs beyond its share of the window's byte statistics.
    static constexpr int kRepBits = 6;
    static constexpr int kLiteralOverhead = 1;

    // What a match's own symbols cost, in sixteenths of a bit.
    static int MatchCost(unsigned length, std::uint32_t offset,
                         const std::array<std::uint32_t, 3>& reps) {
        int cost = length - kMinMatch >= kLengthHeaderMax ? 4 : 0;
        if (offset == reps[0] || offset == reps[1] || offset == reps[2]) {
            cost += kRepBits;
        } else {
            cost += 9 + kSlots.extraBits[PositionSlot(offset + 2)];
        }
        return cost * 16;
    }

    const std::uint8_t* m_data = nullptr;
    std::array<std::uint32_t, kLiterals> m_byteCost{};
    std::size_t m_frameStart = 0;
    std::pmr::vector<std::uint32_t> m_literalCost;  // prefix sums over the frame
};

}  // namespace vellumar::lit::lzx
