#include "lit/lzx/CostModel.h"

#include "lit/lzx/LzxFormat.h"

#include <algorithm>
#include <cmath>

namespace vellumar::lit::lzx {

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

}  // namespace vellumar::lit::lzx
