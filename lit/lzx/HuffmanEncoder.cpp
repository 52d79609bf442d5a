#include "lit/lzx/HuffmanEncoder.h"

#include "lit/lzx/LzxFormat.h"

#include <algorithm>
#include <array>
#include <stdexcept>

namespace vellumar::lit::lzx {
namespace {

// The largest alphabet coded: the main tree's. Every table below fits on the
// stack, as a window builds its trees dozens of times.
constexpr std::size_t kMaxSymbols = kMainSymbols;
constexpr std::size_t kMaxNodes = 2 * kMaxSymbols - 1;

// The symbols in use, ascending by frequency, ties in symbol order: a stable
// radix sort on the frequency's bytes, from symbol order (a few passes over
// the symbols, where a comparison sort takes a few hundred mispredicted
// branches for the main tree).
std::size_t SymbolsByFrequency(std::span<const std::uint32_t> freqs,
                               std::array<std::uint16_t, kMaxSymbols>& order) {
    std::array<std::uint16_t, kMaxSymbols> scratch{};
    std::size_t n = 0;
    std::uint32_t all = 0;
    for (std::size_t s = 0; s < freqs.size(); ++s) {
        if (freqs[s] != 0) {
            order[n++] = static_cast<std::uint16_t>(s);
            all |= freqs[s];
        }
    }
    std::uint16_t* from = order.data();
    std::uint16_t* to = scratch.data();
    for (unsigned shift = 0; shift < 32 && (all >> shift) != 0; shift += 8) {
        std::array<std::uint32_t, 257> start{};
        for (std::size_t i = 0; i < n; ++i) {
            ++start[((freqs[from[i]] >> shift) & 0xFF) + 1];
        }
        for (std::size_t d = 1; d < start.size(); ++d) {
            start[d] += start[d - 1];
        }
        for (std::size_t i = 0; i < n; ++i) {
            to[start[(freqs[from[i]] >> shift) & 0xFF]++] = from[i];
        }
        std::swap(from, to);
    }
    if (from != order.data()) {
        std::copy(from, from + n, order.data());
    }
    return n;
}

// Tree depths of an unlimited Huffman code over the weights of `order`,
// ascending (two queues: the leaves, and the merged nodes, which come out in
// order).
void HuffmanDepths(std::span<const std::uint32_t> freqs, const std::uint16_t* order, std::size_t m,
                   std::span<unsigned> depths) {
    std::array<std::uint64_t, kMaxNodes> weight{};
    std::array<std::uint16_t, kMaxNodes> parent{};
    for (std::size_t i = 0; i < m; ++i) {
        weight[i] = freqs[order[i]];
    }
    std::size_t leaf = 0;
    std::size_t node = m;
    for (std::size_t next = m; next < 2 * m - 1; ++next) {
        std::size_t pick[2];
        for (auto& p : pick) {
            if (leaf < m && (node >= next || weight[leaf] <= weight[node])) {
                p = leaf++;
            } else {
                p = node++;
            }
        }
        weight[next] = weight[pick[0]] + weight[pick[1]];
        parent[pick[0]] = static_cast<std::uint16_t>(next);
        parent[pick[1]] = static_cast<std::uint16_t>(next);
    }
    std::array<unsigned, kMaxNodes> depth{};
    for (std::size_t i = 2 * m - 2; i-- > 0;) {
        depth[i] = depth[parent[i]] + 1;
    }
    std::copy(depth.begin(), depth.begin() + static_cast<std::ptrdiff_t>(m), depths.begin());
}

// Brings the depths of leaves (ascending weight) within maxLength while
// keeping the code complete.
void LimitDepths(std::span<unsigned> depths, unsigned maxLength) {
    const std::uint64_t cap = std::uint64_t{1} << maxLength;
    std::uint64_t kraft = 0;
    for (auto& d : depths) {
        d = std::min(d, maxLength);
        kraft += std::uint64_t{1} << (maxLength - d);
    }
    // Over-full: lengthen the rarest leaves, deepest first.
    while (kraft > cap) {
        bool changed = false;
        for (unsigned len = maxLength - 1; len >= 1 && !changed; --len) {
            for (auto& d : depths) {
                if (d == len) {
                    ++d;
                    kraft -= std::uint64_t{1} << (maxLength - len - 1);
                    changed = true;
                    break;
                }
            }
        }
    }
    // Room left: shorten the commonest leaves.
    for (std::size_t i = depths.size(); i-- > 0;) {
        while (depths[i] > 1 && kraft + (std::uint64_t{1} << (maxLength - depths[i])) <= cap) {
            kraft += std::uint64_t{1} << (maxLength - depths[i]);
            --depths[i];
        }
    }
    // Shortest lengths to the commonest leaves.
    std::sort(depths.begin(), depths.end(), std::greater<>());
}

}  // namespace

void BuildCodeLengths(std::span<const std::uint32_t> freqs, unsigned maxLength,
                      std::span<std::uint8_t> lengths, bool allowEmpty) {
    if (freqs.size() > kMaxSymbols) {
        throw std::length_error("an alphabet larger than LZX's main tree");
    }
    std::fill(lengths.begin(), lengths.end(), std::uint8_t{0});
    std::array<std::uint16_t, kMaxSymbols> order{};
    const std::size_t used = SymbolsByFrequency(freqs, order);
    if (used < 2) {
        if (used == 0 && allowEmpty) {
            return;
        }
        const std::size_t first = used == 0 ? 0 : order[0];
        lengths[first] = 1;
        lengths[first == 0 ? 1 : 0] = 1;
        return;
    }
    std::array<unsigned, kMaxSymbols> depthStore{};
    const std::span<unsigned> depths(depthStore.data(), used);
    HuffmanDepths(freqs, order.data(), used, depths);
    if (*std::max_element(depths.begin(), depths.end()) > maxLength) {
        LimitDepths(depths, maxLength);
    }
    for (std::size_t i = 0; i < used; ++i) {
        lengths[order[i]] = static_cast<std::uint8_t>(depths[i]);
    }
}

void AssignCodes(std::span<const std::uint8_t> lengths, std::span<std::uint16_t> codes) {
    std::array<std::uint32_t, 18> count{};
    for (const auto len : lengths) {
        ++count[len];
    }
    count[0] = 0;
    std::array<std::uint32_t, 18> next{};
    for (unsigned len = 1; len <= 16; ++len) {
        next[len] = (next[len - 1] + count[len - 1]) << 1;
    }
    for (std::size_t s = 0; s < lengths.size(); ++s) {
        codes[s] = lengths[s] == 0 ? 0 : static_cast<std::uint16_t>(next[lengths[s]]++);
    }
}

}  // namespace vellumar::lit::lzx
