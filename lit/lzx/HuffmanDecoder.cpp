/*
 * Builds and uses a canonical Huffman decode table. Build checks the lengths with a Kraft sum,
 * lists the symbols by length and then by symbol, and fills a direct-lookup table for codes up to
 * kFastBits long. DecodeSlow resolves longer codes from the per-length counts and the sorted list.
 * Build must succeed before decoding.
 */
#include "lit/lzx/HuffmanDecoder.h"

namespace vellumar::lit::lzx {

bool HuffmanDecoder::Build(std::span<const std::uint8_t> lengths) {
    m_count.fill(0);
    for (const std::uint8_t len : lengths) {
        if (len > 16) {
            return false;
        }
        ++m_count[len];
    }
    // Length 0 marks an unused symbol, so it is left out of the Kraft sum.
    m_count[0] = 0;
    std::uint32_t space = 1u << 16;  // Kraft sum in units of 2^-16
    bool any = false;
    for (unsigned len = 1; len <= 16; ++len) {
        // Three codes of length 2 use 3 × 2^14 of the 2^16 units; a fourth fills the space.
        const std::uint32_t used = std::uint32_t{m_count[len]} << (16 - len);
        if (used > space) {
            return false;
        }
        space -= used;
        any = any || m_count[len] != 0;
    }
    m_empty = !any;
    if (m_empty) {
        return true;
    }
    if (space != 0) {
        return false;
    }

    std::array<std::uint16_t, 18> start{};
    for (unsigned len = 1; len <= 16; ++len) {
        // start[len] is the first index of the length-len symbols in m_sorted.
        start[len + 1] = static_cast<std::uint16_t>(start[len] + m_count[len]);
    }
    m_sorted.assign(start[17], 0);
    for (std::size_t s = 0; s < lengths.size(); ++s) {
        if (lengths[s] != 0) {
            m_sorted[start[lengths[s]]++] = static_cast<std::uint16_t>(s);
        }
    }

    // Codes up to kFastBits long fill every table slot they prefix.
    m_fast.fill(Entry{});
    std::uint32_t code = 0;
    std::size_t index = 0;
    for (unsigned len = 1; len <= kFastBits; ++len) {
        for (unsigned i = 0; i < m_count[len]; ++i, ++index, ++code) {
            // With kFastBits 10, the length-3 code 101 fills the 128 slots that begin at 101 << 7.
            const std::uint32_t first = code << (kFastBits - len);
            const std::uint32_t n = 1u << (kFastBits - len);
            for (std::uint32_t k = 0; k < n; ++k) {
                m_fast[first + k] = Entry{m_sorted[index], static_cast<std::uint8_t>(len)};
            }
        }
        code <<= 1;
    }
    return true;
}

int HuffmanDecoder::DecodeSlow(BitReader& in, std::uint32_t bits) const {
    // Walk the canonical code one length at a time.
    std::uint32_t first = 0;
    std::uint32_t index = 0;
    for (unsigned len = 1; len <= 16; ++len) {
        const std::uint32_t code = bits >> (16 - len);
        const std::uint32_t count = m_count[len];
        // A code below `first` wraps to a large unsigned value, so one comparison tests both
        // bounds.
        if (code - first < count) {
            in.Skip(len);
            return m_sorted[index + (code - first)];
        }
        index += count;
        first = (first + count) << 1;
    }
    return kInvalid;  // unreachable for a complete code
}

}  // namespace vellumar::lit::lzx
