#pragma once
// Canonical Huffman decoding as LZX defines it: codes assigned in order of
// length, then of symbol, lengths of at most 16 bits. Only complete codes are
// accepted (or a code with no symbols at all, which fails when used), since
// that is what readers of the format accept.

#include "lit/lzx/BitReader.h"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace vellumar::lit::lzx {

class HuffmanDecoder final {
  public:
    static constexpr int kInvalid = -1;

    // False if the lengths do not form a complete code (and are not all zero).
    bool Build(std::span<const std::uint8_t> lengths);

    // The next symbol, or kInvalid for an empty code.
    int Decode(BitReader& in) const {
        if (m_empty) {
            return kInvalid;
        }
        const std::uint32_t bits = in.Peek(16);
        const Entry e = m_fast[bits >> (16 - kFastBits)];
        if (e.length != 0) {
            in.Skip(e.length);
            return e.symbol;
        }
        return DecodeSlow(in, bits);
    }

  private:
    static constexpr unsigned kFastBits = 10;
    struct Entry {
        std::uint16_t symbol = 0;
        std::uint8_t length = 0;  // 0: longer than kFastBits
    };

    int DecodeSlow(BitReader& in, std::uint32_t bits) const;

    std::array<Entry, std::size_t{1} << kFastBits> m_fast{};
    std::array<std::uint16_t, 17> m_count{};
    std::vector<std::uint16_t> m_sorted;  // symbols by (length, symbol)
    bool m_empty = true;
};

}  // namespace vellumar::lit::lzx
