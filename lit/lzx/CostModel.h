#pragma once
// What a match is worth, in sixteenths of a bit: the literals it replaces,
// priced from the window's byte statistics, less an estimate of the match's
// own symbols. Repeated offsets come cheap, which is what makes the parse
// favour LZX's three of them.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vellumar::lit::lzx {

class CostModel final {
  public:
    // Prices the literals of a window from its byte frequencies.
    void Reset(const std::uint8_t* data, std::size_t size);

    // Bits saved by coding [pos, pos + length) as a match at `offset` rather
    // than as literals, given the repeated offsets in force.
    int Gain(std::size_t pos, unsigned length, std::uint32_t offset,
             const std::array<std::uint32_t, 3>& reps) const;

  private:
    std::vector<std::uint32_t> m_literalCost;  // prefix sums over the window
};

}  // namespace vellumar::lit::lzx
