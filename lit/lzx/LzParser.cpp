#include "lit/lzx/LzParser.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace vellumar::lit::lzx {
namespace {

constexpr unsigned kHashBits = 16;
constexpr unsigned kChainDepth = 48;
constexpr unsigned kNiceLength = 96;  // long enough: stop searching
constexpr unsigned kLazyLimit = 48;   // long enough: take it without looking ahead

// Rough bit costs, for choosing between candidates (not for coding).
constexpr int kLiteralBits = 6;

std::uint32_t Hash3(const std::uint8_t* p) {
    const std::uint32_t v = p[0] | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16);
    return (v * 0x9E3779B1u) >> (32 - kHashBits);
}

unsigned SlotOf(std::uint32_t formatted) {
    if (formatted < 4) {
        return formatted;
    }
    const unsigned high = static_cast<unsigned>(std::bit_width(formatted)) - 1;
    return 2 * high + ((formatted >> (high - 1)) & 1);
}

unsigned MatchLength(const std::uint8_t* a, const std::uint8_t* b, unsigned limit) {
    unsigned n = 0;
    while (n + 8 <= limit) {
        std::uint64_t x = 0;
        std::uint64_t y = 0;
        std::memcpy(&x, a + n, 8);
        std::memcpy(&y, b + n, 8);
        if (x != y) {
            return n + static_cast<unsigned>(std::countr_zero(x ^ y)) / 8;
        }
        n += 8;
    }
    while (n < limit && a[n] == b[n]) {
        ++n;
    }
    return n;
}

int Gain(unsigned length, std::uint32_t offset, const std::array<std::uint32_t, 3>& reps) {
    int cost = length - kMinMatch >= 7 ? 4 : 0;
    if (offset == reps[0] || offset == reps[1] || offset == reps[2]) {
        cost += 7;
    } else {
        cost += 9 + kSlots.extraBits[SlotOf(offset + 2)];
    }
    return static_cast<int>(length) * kLiteralBits - cost;
}

}  // namespace

LzParser::LzParser() : m_head(std::size_t{1} << kHashBits), m_prev(kWindowSize) {}

void LzParser::Insert(const std::uint8_t* data, std::size_t pos) {
    std::int32_t& head = m_head[Hash3(data + pos)];
    m_prev[pos] = head;
    head = static_cast<std::int32_t>(pos);
}

LzParser::Match LzParser::Best(const std::uint8_t* data, std::size_t pos, std::size_t limit,
                               const std::array<std::uint32_t, 3>& reps) {
    Match best;
    const auto max = static_cast<unsigned>(std::min<std::size_t>(limit, kMaxMatch));
    if (max < kMinMatch) {
        return best;
    }
    unsigned longest = 0;
    for (unsigned i = 0; i < 3; ++i) {
        const std::uint32_t r = reps[i];
        if (r > pos || (i > 0 && r == reps[0]) || (i > 1 && r == reps[1])) {
            continue;
        }
        const unsigned len = MatchLength(data + pos, data + pos - r, max);
        if (len >= kMinMatch) {
            const int gain = Gain(len, r, reps);
            if (gain > best.gain) {
                best = Match{len, r, gain};
            }
            longest = std::max(longest, len);
        }
    }
    if (max < 3 || longest >= max) {
        return best;
    }
    std::int32_t candidate = m_head[Hash3(data + pos)];
    for (unsigned depth = kChainDepth; candidate >= 0 && depth > 0; --depth) {
        const auto from = static_cast<std::size_t>(candidate);
        const auto offset = static_cast<std::uint32_t>(pos - from);
        if (offset > kMaxOffset) {
            break;
        }
        if (data[from + longest] == data[pos + longest]) {
            const unsigned len = MatchLength(data + pos, data + from, max);
            if (len > longest) {
                longest = len;
                const int gain = Gain(len, offset, reps);
                if (gain > best.gain) {
                    best = Match{len, offset, gain};
                }
                if (len >= kNiceLength || len == max) {
                    break;
                }
            }
        }
        candidate = m_prev[from];
    }
    return best;
}

void LzParser::Parse(const std::uint8_t* data, std::size_t size, ParsedWindow& out) {
    out.tokens.clear();
    out.frameFirstToken.clear();
    out.frameEndOffsets.clear();
    std::fill(m_head.begin(), m_head.end(), -1);

    std::array<std::uint32_t, 3> reps{1, 1, 1};
    std::size_t inserted = 0;
    auto insertUpTo = [&](std::size_t end) {
        for (; inserted < end; ++inserted) {
            if (inserted + 3 <= size) {
                Insert(data, inserted);
            }
        }
    };
    auto literal = [&](std::size_t pos) {
        out.tokens.push_back(Token{data[pos], Token::kNoLength, 0});
    };
    auto match = [&](const Match& m) {
        Token t;
        unsigned slot = 0;
        if (m.offset == reps[0]) {
            slot = 0;
        } else if (m.offset == reps[1]) {
            slot = 1;
            std::swap(reps[0], reps[1]);
        } else if (m.offset == reps[2]) {
            slot = 2;
            std::swap(reps[0], reps[2]);
        } else {
            slot = SlotOf(m.offset + 2);
            t.footer = m.offset + 2 - kSlots.base[slot];
            reps = {m.offset, reps[0], reps[1]};
        }
        const unsigned header = std::min(m.length - kMinMatch, 7u);
        t.mainSymbol = static_cast<std::uint16_t>(kLiterals + 8 * slot + header);
        if (header == 7) {
            t.lengthSymbol = static_cast<std::uint16_t>(m.length - kMinMatch - 7);
        }
        out.tokens.push_back(t);
    };

    std::size_t pos = 0;
    for (std::size_t frameStart = 0; frameStart < size; frameStart += kLzxFrameSize) {
        out.frameFirstToken.push_back(out.tokens.size());
        const std::size_t frameEnd = std::min(size, frameStart + kLzxFrameSize);
        while (pos < frameEnd) {
            Match m = Best(data, pos, frameEnd - pos, reps);
            insertUpTo(pos + 1);
            if (m.gain <= 0) {
                literal(pos++);
                continue;
            }
            // Lazy evaluation: a better match one byte on wins over this one.
            while (m.length < kLazyLimit && pos + 1 < frameEnd) {
                const Match next = Best(data, pos + 1, frameEnd - pos - 1, reps);
                if (next.gain <= m.gain) {
                    break;
                }
                literal(pos++);
                insertUpTo(pos + 1);
                m = next;
            }
            match(m);
            pos += m.length;
            insertUpTo(pos);
        }
        out.frameEndOffsets.push_back(reps);
    }
}

}  // namespace vellumar::lit::lzx
