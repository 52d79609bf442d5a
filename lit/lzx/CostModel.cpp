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
    for (unsigned b = 0; b < kLiterals; ++b) {
        const double bits =
            freq[b] == 0 ? 16.0 : std::log2(static_cast<double>(size) / freq[b]) + kLiteralOverhead;
        m_byteCost[b] = static_cast<std::uint32_t>(std::lround(std::min(bits, 16.0) * 16));
    }
    m_data = data;
}

void CostModel::StartFrame(std::size_t start, std::size_t end) {
    m_frameStart = start;
    m_literalCost.resize(end - start + 1);
    m_literalCost[0] = 0;
    for (std::size_t i = start; i < end; ++i) {
        m_literalCost[i - start + 1] = m_literalCost[i - start] + m_byteCost[m_data[i]];
    }
}

}  // namespace vellumar::lit::lzx
