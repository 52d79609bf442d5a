#pragma once
// Writes LZX streams by hand, symbol by symbol, for streams our compressor
// would never make: bad trees, matches out of bounds, odd block layouts.

#include "lit/lzx/BitWriter.h"
#include "lit/lzx/HuffmanEncoder.h"
#include "lit/lzx/LzxFormat.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <vector>

namespace vellumar::lit::test {

class LzxStreamBuilder final {
  public:
    LzxStreamBuilder() : m_writer(m_bytes) {}

    void Bits(std::uint32_t value, unsigned n) { m_writer.Put(value, n); }
    void Header(unsigned type, std::uint32_t size) {
        Bits(type, 3);
        Bits(size, 24);
    }
    // Main and length tree lengths, given as symbol -> length (others 0),
    // each written as a plain delta through a fixed complete pretree.
    void Trees(const std::map<unsigned, std::uint8_t>& main,
               const std::map<unsigned, std::uint8_t>& length) {
        Lengths(main, 0, lzx::kLiterals, m_main.data());
        Lengths(main, lzx::kLiterals, lzx::kMainSymbols, m_main.data());
        Lengths(length, 0, lzx::kLengthSymbols, m_length.data());
        lzx::AssignCodes(m_main, m_mainCodes);
        lzx::AssignCodes(m_length, m_lengthCodes);
    }
    void Main(unsigned symbol) { Bits(m_mainCodes[symbol], m_main[symbol]); }
    void Length(unsigned symbol) { Bits(m_lengthCodes[symbol], m_length[symbol]); }
    std::size_t BitCount() const { return m_writer.BitCount(); }
    void Bytes(std::initializer_list<std::uint8_t> bytes) {
        for (const auto b : bytes) {
            m_bytes.push_back(b);
        }
    }

    std::vector<std::uint8_t> Finish() {
        m_writer.AlignToWord();
        return m_bytes;
    }

  private:
    void Lengths(const std::map<unsigned, std::uint8_t>& wanted, unsigned first, unsigned last,
                 std::uint8_t* lens) {
        // Twelve symbols of four bits and eight of five: a complete code.
        std::array<std::uint8_t, lzx::kPretreeSymbols> pre{};
        for (unsigned i = 0; i < pre.size(); ++i) {
            pre[i] = i < 12 ? 4 : 5;
        }
        std::array<std::uint16_t, lzx::kPretreeSymbols> codes{};
        lzx::AssignCodes(pre, codes);
        for (const auto len : pre) {
            Bits(len, 4);
        }
        for (unsigned x = first; x < last; ++x) {
            const auto it = wanted.find(x);
            const std::uint8_t len = it == wanted.end() ? 0 : it->second;
            const unsigned delta = (lens[x] + 17 - len) % 17;
            Bits(codes[delta], pre[delta]);
            lens[x] = len;
        }
    }

    std::vector<std::uint8_t> m_bytes;
    lzx::BitWriter m_writer;
    std::array<std::uint8_t, lzx::kMainSymbols> m_main{};
    std::array<std::uint8_t, lzx::kLengthSymbols> m_length{};
    std::array<std::uint16_t, lzx::kMainSymbols> m_mainCodes{};
    std::array<std::uint16_t, lzx::kLengthSymbols> m_lengthCodes{};
};

// The main symbol of a match: position slot (3 = offset 1) and length.
inline unsigned MatchSymbol(unsigned slot, unsigned length) {
    return lzx::kLiterals + 8 * slot + std::min(length - 2, 7u);
}

// Starts a window with a verbatim block whose main tree codes 'a' and a
// match of offset 1 and length 2 in one bit each.
inline void SmallVerbatim(LzxStreamBuilder& b, std::uint32_t blockSize) {
    b.Bits(0, 1);  // no E8 translation
    b.Header(1, blockSize);
    b.Trees({{'a', 1}, {MatchSymbol(3, 2), 1}}, {});
}

// A verbatim block sized so that the stored block after it has a header
// ending exactly on a word boundary: readers then skip one whole word before
// the stored block's offsets. Sets `output` to what the stream decodes to.
inline std::vector<std::uint8_t> StoredAfterAlignedHeader(std::vector<std::uint8_t>& output) {
    LzxStreamBuilder probe;
    SmallVerbatim(probe, 1);
    unsigned symbols = 2;  // 'a' and a match
    while ((probe.BitCount() + symbols + 27) % 16 != 0) {
        ++symbols;
    }
    LzxStreamBuilder b;
    SmallVerbatim(b, symbols + 1);
    b.Main('a');
    b.Main(MatchSymbol(3, 2));
    for (unsigned i = 2; i < symbols; ++i) {
        b.Main('a');
    }
    b.Header(3, 3);
    b.Bits(0, 16);  // the whole word
    b.Bytes({1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 'x', 'y', 'z', 0});
    output.assign(symbols + 1, 'a');
    output.insert(output.end(), {'x', 'y', 'z'});
    return b.Finish();
}

}  // namespace vellumar::lit::test
