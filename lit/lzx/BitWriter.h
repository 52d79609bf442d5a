#pragma once
// Writes LZX's bit stream: bits fill 16-bit words from the top down, each
// word stored little-endian.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vellumar::lit::lzx {

class BitWriter final {
  public:
    explicit BitWriter(std::vector<std::uint8_t>& out) : m_out(out) {}

    // Writes the low `bits` (<= 32) bits of value, top bit first. The
    // buffer's bits above the m_count still to write are left as they are:
    // no word reads them, and shifting moves them out (m_count stays below
    // 48).
    void Put(std::uint32_t value, unsigned bits) {
        m_buffer = (m_buffer << bits) | value;
        m_count += bits;
        while (m_count >= 16) {
            m_count -= 16;
            const auto word = static_cast<std::uint16_t>(m_buffer >> m_count);
            m_out.push_back(static_cast<std::uint8_t>(word));
            m_out.push_back(static_cast<std::uint8_t>(word >> 8));
        }
    }

    // Pads with zero bits to the next word boundary.
    void AlignToWord() {
        if (m_count != 0) {
            Put(0, 16 - m_count);
        }
    }
    bool Aligned() const { return m_count == 0; }

    // Raw bytes, allowed only on a word boundary.
    void PutBytes(const std::uint8_t* data, std::size_t n) {
        m_out.insert(m_out.end(), data, data + n);
    }

    // Bytes written so far; exact when Aligned().
    std::size_t ByteSize() const { return m_out.size(); }
    std::size_t BitCount() const { return m_out.size() * 8 + m_count; }

  private:
    std::vector<std::uint8_t>& m_out;
    std::uint64_t m_buffer = 0;
    unsigned m_count = 0;
};

}  // namespace vellumar::lit::lzx
