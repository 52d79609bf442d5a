#include "lit/lzx/MatchFinder.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace vellumar::lit::lzx {
namespace {

constexpr unsigned kHashBits = 14;
constexpr unsigned kHash3Bits = 14;
constexpr unsigned kChainDepth = 128;  // earlier positions of a group visited at most
constexpr unsigned kGoodLength = 24;   // found one this long: search a quarter as deep
constexpr unsigned kNiceLength = 64;   // found one this long: stop searching

// Of the three bytes at p, with fewer than eight left in the window.
std::uint32_t Hash3(const std::uint8_t* p) {
    const std::uint32_t v = p[0] | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16);
    return (v * 0x9E3779B1u) >> (32 - kHash3Bits);
}

// The hashes of the first three, four and six of the eight bytes at a
// position read as one word (three and four as Hash3 gives on a
// little-endian machine).
std::uint32_t Hash3(std::uint64_t eight) {
    return (static_cast<std::uint32_t>(eight & 0xFFFFFF) * 0x9E3779B1u) >> (32 - kHash3Bits);
}

std::uint32_t Hash4(std::uint64_t eight) {
    return (static_cast<std::uint32_t>(eight) * 0x9E3779B1u) >> (32 - kHashBits);
}

// Of the eight bytes at a position, read as one word.
std::uint32_t Hash6(std::uint64_t eight) {
    return static_cast<std::uint32_t>(((eight << 16) * 0x9E3779B97F4A7C15ull) >> (64 - kHashBits));
}

// Reads eight bytes; callers keep that within the window.
std::uint64_t Load8(const std::uint8_t* p) {
    std::uint64_t v = 0;
    std::memcpy(&v, p, 8);
    return v;
}

std::uint32_t Load4(const std::uint8_t* p) {
    std::uint32_t v = 0;
    std::memcpy(&v, p, 4);
    return v;
}

// The bytes of a position a longer match must share: the four ending at
// byte `best`, or bytes 0 to best when best < 3. Reads four bytes at most
// `best` on, so a candidate before the position stays in the window.
class Probe final {
  public:
    Probe(const std::uint8_t* here, unsigned best)
        : m_at(best >= 3 ? best - 3 : 0),
          m_mask(best >= 3 ? ~std::uint32_t{0} : (std::uint32_t{1} << (8 * (best + 1))) - 1),
          m_want(Load4(here + m_at) & m_mask) {}

    bool Passes(const std::uint8_t* candidate) const {
        return (Load4(candidate + m_at) & m_mask) == m_want;
    }

  private:
    unsigned m_at;
    std::uint32_t m_mask;
    std::uint32_t m_want;
};

}  // namespace

MatchFinder::MatchFinder(std::pmr::memory_resource* memory)
    : m_head3(std::size_t{1} << kHash3Bits, memory),
      m_head4(std::size_t{1} << kHashBits, memory),
      m_groupStart((std::size_t{1} << kHashBits) + 1, memory),
      m_cursor(std::size_t{1} << kHashBits, memory),
      m_sorted(memory) {}

void MatchFinder::Reset(const std::uint8_t* data, std::size_t size) {
    std::fill(m_head3.begin(), m_head3.end(), -1);
    std::fill(m_head4.begin(), m_head4.end(), -1);
    m_data = data;
    m_size = size;
    GroupPositions();
}

void MatchFinder::Search(std::size_t pos, unsigned beat, Candidates& found) const {
    found.count = 0;
    if (pos + 3 > m_size) {
        return;
    }
    const std::uint8_t* here = m_data + pos;
    const auto full = static_cast<unsigned>(std::min<std::size_t>(kMaxMatch, m_size - pos));
    unsigned best = std::min(beat, full - 1);
    auto consider = [&](std::size_t from) {
        if (pos - from > kMaxOffset) {
            return;
        }
        const unsigned len = MatchLength(here, m_data + from, 0, full);
        if (len > best && found.count < found.list.size()) {
            best = len;
            found.list[found.count++] = Match{len, static_cast<std::uint32_t>(pos - from)};
        }
    };
    if (pos + 8 > m_size) {
        const std::int32_t near3 = m_head3[Hash3(here)];
        if (near3 >= 0) {
            consider(static_cast<std::size_t>(near3));
        }
        return;
    }
    const std::uint64_t eight = Load8(here);
    const std::int32_t near3 = m_head3[Hash3(eight)];
    const std::int32_t near4 = m_head4[Hash4(eight)];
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
    const std::uint32_t hash = Hash6(eight);
    const std::uint32_t* const group = m_sorted.data() + m_groupStart[hash];
    const std::uint32_t* at = m_sorted.data() + m_cursor[hash];
    const std::uint32_t* stop = at - std::min<std::ptrdiff_t>(kChainDepth, at - group);
    const std::size_t oldest = pos > kMaxOffset ? pos - kMaxOffset : 0;
    // Only a candidate that matches here up to and including byte `best`
    // can be longer; its four bytes ending there (the first best + 1 while
    // best < 3) rule out most of the others with one comparison.
    Probe probe(here, best);
    while (at != stop) {
        const std::size_t from = *--at;
        if (!probe.Passes(m_data + from)) {
            continue;
        }
        if (from < oldest) {
            break;  // this one and all before it are out of reach
        }
        const unsigned before = best;
        consider(from);
        if (best == before) {
            continue;
        }
        if (best >= kNiceLength || best == full) {
            break;
        }
        probe = Probe(here, best);
        if (best >= kGoodLength) {
            // Good enough: a quarter as deep from where it was found.
            stop = std::max(stop, at - std::min<std::ptrdiff_t>(kChainDepth / 4, at - group));
        }
    }
}

void MatchFinder::Insert(std::size_t from, std::size_t to) {
    // Positions with eight bytes to read join all three tables; the last
    // few of the window only the three-byte one.
    const std::size_t whole = std::min(to, m_size >= 8 ? m_size - 7 : 0);
    std::size_t pos = from;
    for (; pos < whole; ++pos) {
        const std::uint64_t eight = Load8(m_data + pos);
        m_head3[Hash3(eight)] = static_cast<std::int32_t>(pos);
        m_head4[Hash4(eight)] = static_cast<std::int32_t>(pos);
        ++m_cursor[Hash6(eight)];
    }
    for (; pos < to && pos + 3 <= m_size; ++pos) {
        m_head3[Hash3(m_data + pos)] = static_cast<std::int32_t>(pos);
    }
}

void MatchFinder::GroupPositions() {
    // A counting sort of the positions by the hash of their six bytes; within
    // a group they stay in order. Only positions with eight bytes to read
    // take part, as the hash reads that many.
    const std::size_t count = m_size >= 8 ? m_size - 7 : 0;
    std::fill(m_groupStart.begin(), m_groupStart.end(), 0);
    for (std::size_t pos = 0; pos < count; ++pos) {
        ++m_groupStart[Hash6(Load8(m_data + pos)) + 1];
    }
    for (std::size_t h = 1; h < m_groupStart.size(); ++h) {
        m_groupStart[h] += m_groupStart[h - 1];
    }
    m_sorted.resize(count);
    std::copy(m_groupStart.begin(), m_groupStart.end() - 1, m_cursor.begin());
    for (std::size_t pos = 0; pos < count; ++pos) {
        m_sorted[m_cursor[Hash6(Load8(m_data + pos))]++] = static_cast<std::uint32_t>(pos);
    }
    // Nothing is inserted yet.
    std::copy(m_groupStart.begin(), m_groupStart.end() - 1, m_cursor.begin());
}

}  // namespace vellumar::lit::lzx
