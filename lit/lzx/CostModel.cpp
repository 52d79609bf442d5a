#include "lit/lzx/CostModel.h"

#include "lit/lzx/LzxFormat.h"

#include <algorithm>
#include <cmath>

namespace vellumar::lit::lzx {
namespace {

// Estimates, in bits: a repeated offset's main symbol, and what a literal
// costs beyond its share of the window's byte statistics.
constexpr int kRepBits = 6;
constexpr int kLiteralOverhead = 1;

int MatchCost(unsigned length, std::uint32_t offset, const std::array<std::uint32_t, 3>& reps) {
    int cost = length - kMinMatch >= kLengthHeaderMax ? 4 : 0;
    if (offset == reps[0] || offset == reps[1] || offset == reps[2]) {
        cost += kRepBits;
    } else {
        cost += 9 + kSlots.extraBits[PositionSlot(offset + 2)];
    }
    return cost * 16;
}

}  // namespace

void CostModel::Reset(const std::uint8_t* data, std::size_t size) {
    std::array<std::uint32_t, kLiterals> freq{};
    for (std::size_t i = 0; i < size; ++i) {
        ++freq[data[i]];
    }
    std::array<std::uint32_t, kLiterals> cost{};
    for (unsigned b = 0; b < kLiterals; ++b) {
        const double bits =
            freq[b] == 0 ? 16.0 : std::log2(static_cast<double>(size) / freq[b]) + kLiteralOverhead;
        cost[b] = static_cast<std::uint32_t>(std::lround(std::min(bits, 16.0) * 16));
    }
    m_literalCost.resize(size + 1);
    m_literalCost[0] = 0;
    for (std::size_t i = 0; i < size; ++i) {
        m_literalCost[i + 1] = m_literalCost[i] + cost[data[i]];
    }
}

int CostModel::Gain(std::size_t pos, unsigned length, std::uint32_t offset,
                    const std::array<std::uint32_t, 3>& reps) const {
    return static_cast<int>(m_literalCost[pos + length] - m_literalCost[pos]) -
           MatchCost(length, offset, reps);
}

}  // namespace vellumar::lit::lzx
