/*
 * Prices literals for the match parser. Reset turns a window's byte frequencies into per-byte
 * costs in sixteenths of a bit, and StartFrame sums those costs over one frame so that Gain can
 * price any literal span with one subtraction. Reset must run before StartFrame, which reads the
 * data pointer that Reset stores.
 */
#include "lit/lzx/CostModel.h"

#include "lit/lzx/LzxFormat.h"

#include <algorithm>
#include <cmath>

namespace vellumar::lit::lzx {

void CostModel::Reset(const std::uint8_t* data, std::size_t size) {
    // Four tables, so that a run of one byte does not wait on its own count.
    std::array<std::array<std::uint32_t, kLiterals>, 4> counts{};
    std::size_t i = 0;
    for (; i + 4 <= size; i += 4) {
        ++counts[0][data[i]];
        ++counts[1][data[i + 1]];
        ++counts[2][data[i + 2]];
        ++counts[3][data[i + 3]];
    }
    for (; i < size; ++i) {
        ++counts[0][data[i]];
    }
    std::array<std::uint32_t, kLiterals> freq{};
    for (unsigned b = 0; b < kLiterals; ++b) {
        freq[b] = counts[0][b] + counts[1][b] + counts[2][b] + counts[3][b];
    }
    for (unsigned b = 0; b < kLiterals; ++b) {
        const double bits =
            freq[b] == 0 ? 16.0 : std::log2(static_cast<double>(size) / freq[b]) + kLiteralOverhead;
        // For example, size 1024 and a count of 64 give log2(16) + 1 = 5 bits, stored as 80, while
        // an absent byte is charged the 16-bit cap of 256.
        m_byteCost[b] = static_cast<std::uint32_t>(std::lround(std::min(bits, 16.0) * 16));
    }
    m_data = data;
}

void CostModel::StartFrame(std::size_t start, std::size_t end) {
    m_frameStart = start;
    // One more entry than the frame has bytes, so entry k is the price of the frame's first k
    // bytes.
    m_literalCost.resize(end - start + 1);
    m_literalCost[0] = 0;
    for (std::size_t i = start; i < end; ++i) {
        m_literalCost[i - start + 1] = m_literalCost[i - start] + m_byteCost[m_data[i]];
    }
}

}  // namespace vellumar::lit::lzx
