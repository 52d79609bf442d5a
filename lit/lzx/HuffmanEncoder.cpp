#include "lit/lzx/HuffmanEncoder.h"

#include <algorithm>
#include <array>
#include <vector>

namespace vellumar::lit::lzx {
namespace {

// Tree depths of an unlimited Huffman code over weights sorted ascending
// (two queues: the leaves, and the merged nodes, which come out in order).
void HuffmanDepths(const std::vector<std::uint32_t>& weights, std::vector<unsigned>& depths) {
    const std::size_t m = weights.size();
    std::vector<std::uint64_t> weight(2 * m - 1);
    std::vector<std::size_t> parent(2 * m - 1, 0);
    std::copy(weights.begin(), weights.end(), weight.begin());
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
        parent[pick[0]] = next;
        parent[pick[1]] = next;
    }
    std::vector<unsigned> depth(2 * m - 1, 0);
    for (std::size_t i = 2 * m - 1; i-- > 0;) {
        if (i != 2 * m - 2) {
            depth[i] = depth[parent[i]] + 1;
        }
    }
    depths.assign(depth.begin(), depth.begin() + static_cast<std::ptrdiff_t>(m));
}

// Brings the depths of leaves (ascending weight) within maxLength while
// keeping the code complete.
void LimitDepths(std::vector<unsigned>& depths, unsigned maxLength) {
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
    std::fill(lengths.begin(), lengths.end(), std::uint8_t{0});
    std::vector<std::uint16_t> used;
    for (std::size_t s = 0; s < freqs.size(); ++s) {
        if (freqs[s] != 0) {
            used.push_back(static_cast<std::uint16_t>(s));
        }
    }
    if (used.size() < 2) {
        if (used.empty() && allowEmpty) {
            return;
        }
        const std::size_t first = used.empty() ? 0 : used[0];
        lengths[first] = 1;
        lengths[first == 0 ? 1 : 0] = 1;
        return;
    }
    // Ascending weight, ties in symbol order: one key of both sorts plainly.
    std::vector<std::uint64_t> keys(used.size());
    for (std::size_t i = 0; i < used.size(); ++i) {
        keys[i] = (std::uint64_t{freqs[used[i]]} << 16) | used[i];
    }
    std::sort(keys.begin(), keys.end());
    std::vector<std::uint32_t> weights(used.size());
    for (std::size_t i = 0; i < used.size(); ++i) {
        used[i] = static_cast<std::uint16_t>(keys[i] & 0xFFFF);
        weights[i] = static_cast<std::uint32_t>(keys[i] >> 16);
    }
    std::vector<unsigned> depths;
    HuffmanDepths(weights, depths);
    if (*std::max_element(depths.begin(), depths.end()) > maxLength) {
        LimitDepths(depths, maxLength);
    }
    for (std::size_t i = 0; i < used.size(); ++i) {
        lengths[used[i]] = static_cast<std::uint8_t>(depths[i]);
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
