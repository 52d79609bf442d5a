#pragma once
// Reads LZX's bit stream: 16-bit little-endian words, each read from its top
// bit down. Reading past the end yields zero bits and is remembered, so a
// caller can fail cleanly instead of reading out of bounds.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace vellumar::lit::lzx {

class BitReader final {
  public:
    explicit BitReader(std::span<const std::uint8_t> data) : m_data(data) {}

    // The next n (<= 32) bits, without consuming them.
    std::uint32_t Peek(unsigned n) {
        Fill();
        return n == 0 ? 0 : static_cast<std::uint32_t>(m_buffer >> (64 - n));
    }
    void Skip(unsigned n) {
        Fill();
        m_buffer <<= n;
        m_count -= n;
    }
    std::uint32_t Read(unsigned n) {
        const std::uint32_t v = Peek(n);
        Skip(n);
        return v;
    }

    // Bits consumed so far from the start of the data.
    std::size_t BitPosition() const { return m_next * 8 - m_count; }
    // True once more bits were consumed than the data holds.
    bool Overrun() const { return BitPosition() > m_data.size() * 8; }

    // Drops bits up to the next 16-bit boundary (none if already there).
    void AlignToWord() {
        const unsigned partial = static_cast<unsigned>(BitPosition() % 16);
        if (partial != 0) {
            Skip(16 - partial);
        }
    }

    // Byte access for stored blocks: drops the bit buffer and continues at
    // byte offset `offset` of the data.
    void SeekByte(std::size_t offset) {
        m_next = offset;
        m_buffer = 0;
        m_count = 0;
    }
    // Copies n bytes from the current (word-aligned) position; false if the
    // data ends first.
    bool ReadBytes(std::uint8_t* out, std::size_t n) {
        if (m_next > m_data.size() || m_data.size() - m_next < n) {
            return false;
        }
        std::memcpy(out, m_data.data() + m_next, n);
        m_next += n;
        return true;
    }

  private:
    void Fill() {
        while (m_count <= 48) {
            std::uint64_t word = 0;
            if (m_next + 1 < m_data.size()) {
                word = m_data[m_next] | (std::uint64_t{m_data[m_next + 1]} << 8);
            } else if (m_next < m_data.size()) {
                word = m_data[m_next];
            }
            m_buffer |= word << (48 - m_count);
            m_count += 16;
            m_next += 2;
        }
    }

    std::span<const std::uint8_t> m_data;
    std::size_t m_next = 0;  // byte offset of the next word to load
    std::uint64_t m_buffer = 0;
    unsigned m_count = 0;  // valid bits at the top of m_buffer
};

}  // namespace vellumar::lit::lzx
