#pragma once
// Little-endian fields and the format's variable-length integers, written to a
// growing byte vector or read through a cursor that never reads past its end.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/Result.h"

namespace vellumar::lit {

using Bytes = std::vector<std::uint8_t>;

inline void PutU16(Bytes& out, std::uint16_t value) {
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}
inline void PutU32(Bytes& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) {
        out.push_back(static_cast<std::uint8_t>(value >> shift));
    }
}
inline void PutU64(Bytes& out, std::uint64_t value) {
    for (int shift = 0; shift < 64; shift += 8) {
        out.push_back(static_cast<std::uint8_t>(value >> shift));
    }
}
inline void PutBytes(Bytes& out, std::span<const std::uint8_t> bytes) {
    out.insert(out.end(), bytes.begin(), bytes.end());
}
inline void PutText(Bytes& out, std::string_view text) {
    out.insert(out.end(), text.begin(), text.end());
}
inline void PutZeros(Bytes& out, std::size_t count) {
    out.insert(out.end(), count, 0);
}
// Overwrites eight bytes at `at` (already written) with `value`.
inline void PatchU64(Bytes& out, std::size_t at, std::uint64_t value) {
    for (int i = 0; i < 8; ++i) {
        out[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

// Seven bits a byte, most significant group first, high bit set on every
// byte but the last.
void PutEncInt(Bytes& out, std::uint64_t value);

inline std::uint32_t GetU32(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
           static_cast<std::uint32_t>(bytes[at + 2]) << 16 |
           static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}
inline std::uint64_t GetU64(std::span<const std::uint8_t> bytes, std::size_t at) {
    return GetU32(bytes, at) | static_cast<std::uint64_t>(GetU32(bytes, at + 4)) << 32;
}

// Reads fields in order; a read that would run past the end fails with
// where it stopped, and the cursor then stays where it was.
class ByteCursor final {
  public:
    explicit ByteCursor(std::span<const std::uint8_t> bytes) : m_bytes(bytes) {}

    Result<std::uint16_t> U16();
    Result<std::uint32_t> U32();
    Result<std::uint64_t> U64();
    Result<std::uint64_t> EncInt();
    Result<std::span<const std::uint8_t>> Take(std::size_t count);

    std::size_t Position() const { return m_pos; }
    std::size_t Remaining() const { return m_bytes.size() - m_pos; }

  private:
    std::span<const std::uint8_t> m_bytes;
    std::size_t m_pos = 0;
};

}  // namespace vellumar::lit
