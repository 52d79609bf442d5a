/*
 * Implements the SHA-1 variant declared in MsSha1.h. Update gathers input into 64-byte blocks and
 * runs Block on each full one, folding it into the five-word state m_h. Digest pads a copy, so
 * hashing can go on afterwards. The round function for each of the eighty steps comes from a table
 * built at compile time, while message expansion, rotation and round constants follow SHA-1.
 */
#include "lit/MsSha1.h"

#include <cstring>

namespace vellumar::lit {

namespace {

// Callers pass n of 1, 5 or 30, so the right shift by 32 - n stays below 32.
constexpr std::uint32_t Rotl(std::uint32_t x, int n) {
    return x << n | x >> (32 - n);
}

enum class Fn : std::uint8_t { Choose, Parity, Majority, SumXor };

// Which function each round uses: SHA-1's four groups of twenty, then the
// format's exceptions.
constexpr std::array<Fn, 80> MakeSchedule() {
    std::array<Fn, 80> fns{};
    for (int t = 0; t < 80; ++t) {
        fns[t] = t < 20 ? Fn::Choose : (t >= 40 && t < 60) ? Fn::Majority : Fn::Parity;
    }
    // Rounds 3, 10 and 15 (Choose range) and 51 (Majority range) become Parity; 6 and 42 take
    // SumXor, 26 and 68 take Choose, and 31 takes Majority: nine overrides in all.
    for (int t : {3, 10, 15, 51}) {
        fns[t] = Fn::Parity;
    }
    fns[6] = Fn::SumXor;
    fns[42] = Fn::SumXor;
    fns[26] = Fn::Choose;
    fns[68] = Fn::Choose;
    fns[31] = Fn::Majority;
    return fns;
}
constexpr std::array<Fn, 80> kSchedule = MakeSchedule();

constexpr std::uint32_t Round(Fn fn, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
    switch (fn) {
        case Fn::Choose:
            // Where a bit of b is 1 this yields the bit of c, where 0 the bit of d, which is
            // SHA-1's choose without a NOT.
            return (b & (c ^ d)) ^ d;
        case Fn::Parity:
            return b ^ c ^ d;
        case Fn::Majority:
            // A bit is set when at least two of b, c and d have it set.
            return ((b | c) & d) | (b & c);
        case Fn::SumXor:
            return (b + c) ^ c;
    }
    // Not reached for any enumerator; it gives the function a return on every path.
    return 0;
}

constexpr std::array<std::uint32_t, 4> kK = {0x5A827999, 0x6ED9EBA1, 0x8F1BBCDC, 0xCA62C1D6};

}  // namespace

MsSha1::MsSha1() : m_h{0x32107654, 0x23016745, 0xC4E680A2, 0xDC679823, 0xD0857A34} {}

void MsSha1::Block(const std::uint8_t* block) {
    std::uint32_t w[80];
    for (std::size_t t = 0; t < 16; ++t) {
        // Each 4-byte group is read big-endian as in SHA-1, so bytes 01 02 03 04 give 0x01020304.
        w[t] = static_cast<std::uint32_t>(block[4 * t]) << 24 |
               static_cast<std::uint32_t>(block[4 * t + 1]) << 16 |
               static_cast<std::uint32_t>(block[4 * t + 2]) << 8 | block[4 * t + 3];
    }
    for (int t = 16; t < 80; ++t) {
        w[t] = Rotl(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);
    }
    std::uint32_t a = m_h[0], b = m_h[1], c = m_h[2], d = m_h[3], e = m_h[4];
    for (int t = 0; t < 80; ++t) {
        const std::uint32_t temp =
            Rotl(a, 5) + Round(kSchedule[t], b, c, d) + e + w[t] + kK[t / 20];
        e = d;
        d = c;
        c = Rotl(b, 30);
        b = a;
        a = temp;
    }
    m_h[0] += a;
    m_h[1] += b;
    m_h[2] += c;
    m_h[3] += d;
    m_h[4] += e;
}

void MsSha1::Update(std::span<const std::uint8_t> data) {
    m_length += data.size();
    std::size_t pos = 0;
    while (pos < data.size()) {
        // Takes what fits in the pending block; a full block is hashed at once, so m_pendingSize
        // stays below 64 between calls.
        const std::size_t n = std::min(data.size() - pos, m_pending.size() - m_pendingSize);
        std::memcpy(m_pending.data() + m_pendingSize, data.data() + pos, n);
        m_pendingSize += n;
        pos += n;
        if (m_pendingSize == m_pending.size()) {
            Block(m_pending.data());
            m_pendingSize = 0;
        }
    }
}

std::array<std::uint8_t, 20> MsSha1::Digest() const {
    // The copy takes the padding, so this object's state and length stay as they were.
    MsSha1 copy = *this;
    const std::uint64_t bits = m_length * 8;
    const std::uint8_t one = 0x80;
    copy.Update({&one, 1});
    const std::uint8_t zero = 0;
    // Zero bytes until 56 of 64 are pending, leaving room for the length: 3 pending bytes plus
    // 0x80 make 4, then 52 zeros follow. If 0x80 lands past 56, the block fills, is hashed, and
    // the zeros continue into a new one.
    while (copy.m_pendingSize != 56) {
        copy.Update({&zero, 1});
    }
    std::uint8_t length[8];
    for (int i = 0; i < 8; ++i) {
        // The bit count is written big-endian, top byte first.
        length[i] = static_cast<std::uint8_t>(bits >> (56 - 8 * i));
    }
    copy.Update(length);
    std::array<std::uint8_t, 20> digest{};
    for (int i = 0; i < 5; ++i) {
        for (int j = 0; j < 4; ++j) {
            // Each state word is output big-endian.
            digest[4 * i + j] = static_cast<std::uint8_t>(copy.m_h[i] >> (24 - 8 * j));
        }
    }
    return digest;
}

}  // namespace vellumar::lit
