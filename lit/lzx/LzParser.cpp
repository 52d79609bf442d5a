#include "lit/lzx/LzParser.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace vellumar::lit::lzx {
namespace {

constexpr unsigned kHashBits = 14;
constexpr unsigned kHash3Bits = 14;
constexpr unsigned kChainDepth = 128;  // earlier positions of a group visited at most
constexpr unsigned kGoodLength = 24;   // found one this long: search a quarter as deep
constexpr unsigned kNiceLength = 64;   // found one this long: stop searching
constexpr unsigned kLazyLimit = 12;    // a match this long is taken without looking ahead
// Estimates for weighing matches, in bits: a repeated offset's main symbol,
// and what a literal costs beyond its share of the window's byte statistics.
constexpr int kRepBits = 6;
constexpr int kLiteralOverhead = 1;

std::uint32_t Hash3(const std::uint8_t* p) {
    const std::uint32_t v = p[0] | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16);
    return (v * 0x9E3779B1u) >> (32 - kHash3Bits);
}

std::uint32_t Hash4(const std::uint8_t* p) {
    std::uint32_t v = 0;
    std::memcpy(&v, p, 4);
    return (v * 0x9E3779B1u) >> (32 - kHashBits);
}

// Reads eight bytes; callers keep that within the window.
std::uint32_t Hash6(const std::uint8_t* p) {
    std::uint64_t v = 0;
    std::memcpy(&v, p, 8);
    return static_cast<std::uint32_t>(((v << 16) * 0x9E3779B97F4A7C15ull) >> (64 - kHashBits));
}

unsigned SlotOf(std::uint32_t formatted) {
    if (formatted < 4) {
        return formatted;
    }
    const unsigned high = static_cast<unsigned>(std::bit_width(formatted)) - 1;
    return 2 * high + ((formatted >> (high - 1)) & 1);
}

// Length of the common prefix of a and b, from `from` up to limit.
unsigned MatchLength(const std::uint8_t* a, const std::uint8_t* b, unsigned from, unsigned limit) {
    unsigned n = from;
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

// Estimated bits of a match, in sixteenths.
int MatchCost(unsigned length, std::uint32_t offset, const std::array<std::uint32_t, 3>& reps) {
    int cost = length - kMinMatch >= 7 ? 4 : 0;
    if (offset == reps[0] || offset == reps[1] || offset == reps[2]) {
        cost += kRepBits;
    } else {
        cost += 9 + kSlots.extraBits[SlotOf(offset + 2)];
    }
    return cost * 16;
}

}  // namespace

LzParser::LzParser()
    : m_head3(std::size_t{1} << kHash3Bits),
      m_head4(std::size_t{1} << kHashBits),
      m_groupStart((std::size_t{1} << kHashBits) + 1),
      m_next(std::size_t{1} << kHashBits) {}

int LzParser::Gain(std::size_t pos, unsigned length, std::uint32_t offset,
                   const std::array<std::uint32_t, 3>& reps) const {
    return static_cast<int>(m_literalCost[pos + length] - m_literalCost[pos]) -
           MatchCost(length, offset, reps);
}

void LzParser::Insert(std::size_t pos, Candidates* found, unsigned beat) {
    const std::uint8_t* here = m_data + pos;
    if (pos + 3 > m_size) {
        return;
    }
    const auto full = static_cast<unsigned>(std::min<std::size_t>(kMaxMatch, m_size - pos));
    unsigned best = std::min(beat, full - 1);
    auto consider = [&](std::size_t from) {
        if (pos - from > kMaxOffset) {
            return;
        }
        const unsigned len = MatchLength(here, m_data + from, 0, full);
        if (len > best && found->count < found->list.size()) {
            best = len;
            found->list[found->count++] = Match{len, static_cast<std::uint32_t>(pos - from)};
        }
    };
    std::int32_t& head3 = m_head3[Hash3(here)];
    const std::int32_t near3 = head3;
    head3 = static_cast<std::int32_t>(pos);
    if (pos + 8 > m_size) {
        if (found != nullptr && near3 >= 0) {
            consider(static_cast<std::size_t>(near3));
        }
        return;
    }
    std::int32_t& head4 = m_head4[Hash4(here)];
    const std::int32_t near4 = head4;
    head4 = static_cast<std::int32_t>(pos);
    if (found == nullptr) {
        return;
    }
    if (near3 >= 0) {
        consider(static_cast<std::size_t>(near3));
    }
    if (near4 >= 0 && near4 != near3) {
        consider(static_cast<std::size_t>(near4));
    }
    if (best >= full) {
        return;  // nothing can be longer, and here[best] is past the window
    }
    // The earlier positions sharing this one's six bytes sit just before it
    // in its group, latest first: one contiguous run to read.
    const std::uint32_t* const group = m_sorted.data() + m_groupStart[Hash6(here)];
    const std::uint32_t* at = m_sorted.data() + m_rank[pos];
    const std::uint32_t* stop = at - std::min<std::ptrdiff_t>(kChainDepth, at - group);
    while (at != stop) {
        const std::size_t from = *--at;
        if (pos - from > kMaxOffset) {
            break;
        }
        // Only a candidate that matches one byte further can be longer.
        if (m_data[from + best] == here[best]) {
            consider(from);
            if (best >= kNiceLength || best == full) {
                break;
            }
            if (best >= kGoodLength) {
                // Search a quarter as deep from here.
                stop = std::max(stop, at - std::min<std::ptrdiff_t>(kChainDepth / 4, at - group));
            }
        }
    }
}

void LzParser::GroupPositions() {
    // A counting sort of the positions by the hash of their six bytes; within
    // a group they stay in order. Only positions with eight bytes to read
    // take part, as the hash reads that many.
    const std::size_t count = m_size >= 8 ? m_size - 7 : 0;
    std::fill(m_groupStart.begin(), m_groupStart.end(), 0);
    for (std::size_t pos = 0; pos < count; ++pos) {
        ++m_groupStart[Hash6(m_data + pos) + 1];
    }
    for (std::size_t h = 1; h < m_groupStart.size(); ++h) {
        m_groupStart[h] += m_groupStart[h - 1];
    }
    m_sorted.resize(count);
    std::copy(m_groupStart.begin(), m_groupStart.end() - 1, m_next.begin());
    m_rank.resize(count);
    for (std::size_t pos = 0; pos < count; ++pos) {
        const std::uint32_t slot = m_next[Hash6(m_data + pos)]++;
        m_sorted[slot] = static_cast<std::uint32_t>(pos);
        m_rank[pos] = slot;
    }
}

LzParser::Match LzParser::Choose(std::size_t pos, std::size_t limit, const Candidates& found,
                                 const std::array<std::uint32_t, 3>& reps, int& gain) const {
    Match best;
    gain = 0;
    const auto max = static_cast<unsigned>(std::min<std::size_t>(limit, kMaxMatch));
    if (max < kMinMatch) {
        return best;
    }
    auto consider = [&](unsigned len, std::uint32_t offset) {
        len = std::min(len, max);
        if (len < kMinMatch) {
            return;
        }
        const int g = Gain(pos, len, offset, reps);
        if (g > gain) {
            gain = g;
            best = Match{len, offset};
        }
    };
    for (unsigned i = 0; i < 3; ++i) {
        const std::uint32_t r = reps[i];
        if (r <= pos && (i == 0 || r != reps[0]) && (i < 2 || r != reps[1])) {
            consider(MatchLength(m_data + pos, m_data + pos - r, 0, max), r);
        }
    }
    for (unsigned i = 0; i < found.count; ++i) {
        consider(found.list[i].length, found.list[i].offset);
    }
    return best;
}

void LzParser::Parse(const std::uint8_t* data, std::size_t size, ParsedWindow& out) {
    out.tokens.clear();
    out.frameFirstToken.clear();
    out.frameEndOffsets.clear();
    out.tokens.reserve(size);
    std::fill(m_head3.begin(), m_head3.end(), -1);
    std::fill(m_head4.begin(), m_head4.end(), -1);
    m_data = data;
    m_size = size;
    GroupPositions();

    // What the bytes would cost as literals, from their frequencies in the
    // window; a match is worth what it saves.
    std::array<std::uint32_t, 256> freq{};
    for (std::size_t i = 0; i < size; ++i) {
        ++freq[data[i]];
    }
    std::array<std::uint32_t, 256> cost{};
    for (unsigned b = 0; b < 256; ++b) {
        const double bits =
            freq[b] == 0 ? 16.0 : std::log2(static_cast<double>(size) / freq[b]) + kLiteralOverhead;
        cost[b] = static_cast<std::uint32_t>(std::lround(std::min(bits, 16.0) * 16));
    }
    m_literalCost.resize(size + 1);
    m_literalCost[0] = 0;
    for (std::size_t i = 0; i < size; ++i) {
        m_literalCost[i + 1] = m_literalCost[i] + cost[data[i]];
    }

    std::array<std::uint32_t, 3> reps{1, 1, 1};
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

    Candidates found;
    Candidates next;
    std::size_t pos = 0;
    Insert(pos, &found, 0);
    for (std::size_t frameStart = 0; frameStart < size; frameStart += kLzxFrameSize) {
        out.frameFirstToken.push_back(out.tokens.size());
        const std::size_t frameEnd = std::min(size, frameStart + kLzxFrameSize);
        while (pos < frameEnd) {
            int gain = 0;
            Match m = Choose(pos, frameEnd - pos, found, reps, gain);
            if (gain <= 0) {
                literal(pos++);
                found.count = 0;
                Insert(pos, &found, 0);
                continue;
            }
            // Lazy evaluation: a better match one byte on wins over this one.
            auto lookAhead = [&] { return m.length < kLazyLimit && pos + 1 < frameEnd; };
            next.count = 0;
            Insert(pos + 1, lookAhead() ? &next : nullptr, m.length);
            while (lookAhead()) {
                int nextGain = 0;
                const Match n = Choose(pos + 1, frameEnd - pos - 1, next, reps, nextGain);
                if (nextGain <= gain) {
                    break;
                }
                literal(pos++);
                m = n;
                gain = nextGain;
                next.count = 0;
                Insert(pos + 1, lookAhead() ? &next : nullptr, m.length);
            }
            match(m);
            // pos + 1 is in the tables already; the rest of the match joins
            // them without collecting candidates.
            for (std::size_t p = pos + 2; p < pos + m.length; ++p) {
                Insert(p, nullptr, 0);
            }
            pos += m.length;
            found.count = 0;
            Insert(pos, &found, 0);
        }
        out.frameEndOffsets.push_back(reps);
    }
}

}  // namespace vellumar::lit::lzx
