#include "lit/Bytes.h"

#include <string>

namespace vellumar::lit {

void PutEncInt(Bytes& out, std::uint64_t value) {
    std::uint8_t groups[10];
    int count = 0;
    do {
        groups[count++] = static_cast<std::uint8_t>(value & 0x7f);
        value >>= 7;
    } while (value != 0);
    while (count > 1) {
        out.push_back(static_cast<std::uint8_t>(groups[--count] | 0x80));
    }
    out.push_back(groups[0]);
}

Result<std::span<const std::uint8_t>> ByteCursor::Take(std::size_t count) {
    if (Remaining() < count) {
        return Failure{std::to_string(count) + " bytes wanted at byte " + std::to_string(m_pos) +
                       ", " + std::to_string(Remaining()) + " left"};
    }
    const auto bytes = m_bytes.subspan(m_pos, count);
    m_pos += count;
    return bytes;
}

Result<std::uint16_t> ByteCursor::U16() {
    auto bytes = Take(2);
    if (!bytes) {
        return bytes.Error();
    }
    return static_cast<std::uint16_t>((*bytes)[0] | (*bytes)[1] << 8);
}

Result<std::uint32_t> ByteCursor::U32() {
    auto bytes = Take(4);
    if (!bytes) {
        return bytes.Error();
    }
    return GetU32(*bytes, 0);
}

Result<std::uint64_t> ByteCursor::U64() {
    auto bytes = Take(8);
    if (!bytes) {
        return bytes.Error();
    }
    return GetU64(*bytes, 0);
}

Result<std::uint64_t> ByteCursor::EncInt() {
    std::uint64_t result = 0;
    for (std::size_t i = 0; m_pos + i < m_bytes.size(); ++i) {
        if (result >> 57 != 0) {
            return Failure{"a number of more than 64 bits at byte " + std::to_string(m_pos)};
        }
        const std::uint8_t b = m_bytes[m_pos + i];
        result = result << 7 | (b & 0x7fU);
        if ((b & 0x80) == 0) {
            m_pos += i + 1;
            return result;
        }
    }
    return Failure{"a number runs past the end at byte " + std::to_string(m_pos)};
}

}  // namespace vellumar::lit
