#pragma once
// Where the bytes at a position occurred before, within one window: the
// earlier positions sharing their first six bytes (latest first, searched
// deep; the window's positions are grouped by hash when it is set), and the
// latest positions sharing three and four bytes, which only pay when near.
// Search and Insert are separate calls, so a parser can let positions inside
// a match join the tables without searching there.

#include "lit/lzx/LzxFormat.h"

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory_resource>
#include <vector>

namespace vellumar::lit::lzx {

struct Match {
    unsigned length = 0;
    std::uint32_t offset = 0;
};

// The matches found at one position, each longer than the one before.
struct Candidates {
    std::array<Match, 16> list;
    unsigned count = 0;
};

// Length of the common prefix of a and b, counted from `from` up to limit.
// Inline: the parser calls it for every repeated offset at every position.
inline unsigned MatchLength(const std::uint8_t* a, const std::uint8_t* b, unsigned from,
                            unsigned limit) {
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

class MatchFinder final {
  public:
    // Its tables (about 770 KB) come from `memory`.
    explicit MatchFinder(std::pmr::memory_resource* memory = std::pmr::get_default_resource());

    // Starts on a window of at most kWindowSize bytes, which must stay in
    // place until the next Reset.
    void Reset(const std::uint8_t* data, std::size_t size);
    // Fills `found` with the matches at pos longer than `beat`, from the
    // positions inserted so far. Every position before pos must have been
    // inserted, and pos not yet.
    void Search(std::size_t pos, unsigned beat, Candidates& found) const;
    // Makes each position of [from, to) the latest of its hashes. Every
    // position of the window is inserted, in order, once.
    void Insert(std::size_t from, std::size_t to);

  private:
    // Fills the groups below for the window in m_data.
    void GroupPositions();

    const std::uint8_t* m_data = nullptr;
    std::size_t m_size = 0;
    std::pmr::vector<std::int32_t> m_head3;  // the latest position per hash of three bytes
    std::pmr::vector<std::int32_t> m_head4;  // the latest position per hash of four bytes
    // Positions grouped by the hash of their six bytes, each group in
    // order: m_sorted[m_groupStart[h]..m_groupStart[h + 1]) for hash h.
    // m_cursor[h] is where the group's first position not yet inserted
    // stands, so the positions before it are the ones a search may use
    // (while grouping, where the group's next position goes).
    std::pmr::vector<std::uint32_t> m_groupStart;
    std::pmr::vector<std::uint32_t> m_cursor;
    std::pmr::vector<std::uint32_t> m_sorted;
};

}  // namespace vellumar::lit::lzx
