#include "lit/lzx/LazyParser.h"

#include <algorithm>
#include <cstring>

namespace vellumar::lit::lzx {
namespace {

constexpr unsigned kLazyLimit = 12;  // a match this long is taken without looking ahead

std::uint16_t LoadTwo(const std::uint8_t* p) {
    std::uint16_t v = 0;
    std::memcpy(&v, p, 2);
    return v;
}

// The token of a match, with the repeated offsets brought up to date as a
// reader will: a repeated one moves to the front, a new one pushes in.
Token MatchToken(const Match& m, std::array<std::uint32_t, 3>& reps) {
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
        slot = PositionSlot(m.offset + 2);
        t.footer = m.offset + 2 - kSlots.base[slot];
        reps = {m.offset, reps[0], reps[1]};
    }
    const unsigned header = std::min(m.length - kMinMatch, kLengthHeaderMax);
    t.mainSymbol = static_cast<std::uint16_t>(kLiterals + 8 * slot + header);
    if (header == kLengthHeaderMax) {
        t.lengthSymbol = static_cast<std::uint16_t>(m.length - kMinMatch - kLengthHeaderMax);
    }
    return t;
}

}  // namespace

void LazyParser::Visit(std::size_t pos, Candidates* found, unsigned beat) {
    if (found != nullptr) {
        m_finder.Search(pos, beat, *found);
    }
    m_finder.Insert(pos, pos + 1);
}

Match LazyParser::Choose(std::size_t pos, std::size_t limit, const Candidates& found,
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
        const int g = m_costs.Gain(pos, len, offset, reps);
        if (g > gain) {
            gain = g;
            best = Match{len, offset};
        }
    };
    // A repeated offset is tried when its first two bytes match, which
    // rules most of them out with one comparison.
    const std::uint8_t* here = m_data + pos;
    const std::uint16_t firstTwo = LoadTwo(here);
    for (unsigned i = 0; i < 3; ++i) {
        const std::uint32_t r = reps[i];
        const bool tried = (i > 0 && r == reps[0]) || (i == 2 && r == reps[1]);
        if (r <= pos && !tried && LoadTwo(here - r) == firstTwo) {
            consider(MatchLength(here, here - r, kMinMatch, max), r);
        }
    }
    for (unsigned i = 0; i < found.count; ++i) {
        consider(found.list[i].length, found.list[i].offset);
    }
    return best;
}

void LazyParser::Parse(const std::uint8_t* data, std::size_t size, ParsedWindow& out) {
    out.tokens.clear();
    out.frameFirstToken.clear();
    out.frameEndOffsets.clear();
    out.tokens.reserve(size);
    m_data = data;
    m_finder.Reset(data, size);
    m_costs.Reset(data, size);

    std::array<std::uint32_t, 3> reps{1, 1, 1};
    auto literal = [&](std::size_t pos) {
        out.tokens.push_back(Token{data[pos], Token::kNoLength, 0});
    };

    Candidates found;
    Candidates next;
    std::size_t pos = 0;
    Visit(pos, &found, 0);
    for (std::size_t frameStart = 0; frameStart < size; frameStart += kLzxFrameSize) {
        out.frameFirstToken.push_back(out.tokens.size());
        const std::size_t frameEnd = std::min(size, frameStart + kLzxFrameSize);
        m_costs.StartFrame(frameStart, frameEnd);
        while (pos < frameEnd) {
            int gain = 0;
            Match m = Choose(pos, frameEnd - pos, found, reps, gain);
            if (gain <= 0) {
                literal(pos++);
                Visit(pos, &found, 0);
                continue;
            }
            // Lazy evaluation: a better match one byte on wins over this one.
            auto lookAhead = [&] { return m.length < kLazyLimit && pos + 1 < frameEnd; };
            Visit(pos + 1, lookAhead() ? &next : nullptr, m.length);
            while (lookAhead()) {
                int nextGain = 0;
                const Match n = Choose(pos + 1, frameEnd - pos - 1, next, reps, nextGain);
                if (nextGain <= gain) {
                    break;
                }
                literal(pos++);
                m = n;
                gain = nextGain;
                Visit(pos + 1, lookAhead() ? &next : nullptr, m.length);
            }
            out.tokens.push_back(MatchToken(m, reps));
            // pos + 1 is in the tables already; the rest of the match joins
            // them without collecting candidates.
            m_finder.Insert(pos + 2, pos + m.length);
            pos += m.length;
            Visit(pos, &found, 0);
        }
        out.frameEndOffsets.push_back(reps);
    }
}

}  // namespace vellumar::lit::lzx
