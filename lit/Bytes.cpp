#include "lit/Bytes.h"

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

bool ByteCursor::U16(std::uint16_t& value) {
    if (Remaining() < 2) {
        return false;
    }
    value = static_cast<std::uint16_t>(m_bytes[m_pos] | m_bytes[m_pos + 1] << 8);
    m_pos += 2;
    return true;
}

bool ByteCursor::U32(std::uint32_t& value) {
    if (Remaining() < 4) {
        return false;
    }
    value = GetU32(m_bytes, m_pos);
    m_pos += 4;
    return true;
}

bool ByteCursor::U64(std::uint64_t& value) {
    if (Remaining() < 8) {
        return false;
    }
    value = GetU64(m_bytes, m_pos);
    m_pos += 8;
    return true;
}

bool ByteCursor::EncInt(std::uint64_t& value) {
    std::uint64_t result = 0;
    for (std::size_t i = 0; m_pos + i < m_bytes.size(); ++i) {
        if (result >> 57 != 0) {
            return false;  // more than 64 bits
        }
        const std::uint8_t b = m_bytes[m_pos + i];
        result = result << 7 | (b & 0x7fU);
        if ((b & 0x80) == 0) {
            m_pos += i + 1;
            value = result;
            return true;
        }
    }
    return false;
}

bool ByteCursor::Take(std::size_t count, std::span<const std::uint8_t>& bytes) {
    if (Remaining() < count) {
        return false;
    }
    bytes = m_bytes.subspan(m_pos, count);
    m_pos += count;
    return true;
}

bool ByteCursor::Skip(std::size_t count) {
    if (Remaining() < count) {
        return false;
    }
    m_pos += count;
    return true;
}

}  // namespace vellumar::lit
