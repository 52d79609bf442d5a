#pragma once
// Turns one window of input into literals and matches. Matches come from the
// earlier positions sharing their first six bytes (latest first, searched
// deep; the window's positions are grouped by hash before parsing), and
// the latest positions sharing three and four bytes (short matches pay only
// when near); the parse is lazy (a better match one byte on wins) and weighs
// matches by the bits they save, which favours LZX's three repeated offsets.
// Matches never cross a 32 KB frame, as readers decode frame by frame.

#include "lit/lzx/Token.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vellumar::lit::lzx {

struct ParsedWindow {
    std::vector<Token> tokens;
    // Per frame: index of its first token, and the repeated offsets when it
    // ends (what a stored block ending there must record).
    std::vector<std::size_t> frameFirstToken;
    std::vector<std::array<std::uint32_t, 3>> frameEndOffsets;
};

class LzParser final {
  public:
    LzParser();

    // data holds at most one window.
    void Parse(const std::uint8_t* data, std::size_t size, ParsedWindow& out);

  private:
    struct Match {
        unsigned length = 0;
        std::uint32_t offset = 0;
    };
    // Earlier matches at one position, each longer than the one before.
    struct Candidates {
        std::array<Match, 16> list;
        unsigned count = 0;
    };

    // Adds pos to the near-match tables and, with `found`, collects its
    // matches longer than `beat`. Positions come in order, each once.
    void Insert(std::size_t pos, Candidates* found, unsigned beat);
    // The candidate (or repeated offset) that saves the most bits, with its
    // saving in sixteenths of a bit; matches end by `limit`.
    Match Choose(std::size_t pos, std::size_t limit, const Candidates& found,
                 const std::array<std::uint32_t, 3>& reps, int& gain) const;
    // Fills the groups below for the window in m_data.
    void GroupPositions();
    int Gain(std::size_t pos, unsigned length, std::uint32_t offset,
             const std::array<std::uint32_t, 3>& reps) const;

    const std::uint8_t* m_data = nullptr;
    std::size_t m_size = 0;
    std::vector<std::int32_t> m_head3;  // the latest position per hash of three bytes
    std::vector<std::int32_t> m_head4;  // the latest position per hash of four bytes
    // Positions grouped by the hash of their six bytes, each group in
    // order: m_sorted[m_groupStart[h]..m_groupStart[h + 1]) for hash h, and
    // m_rank[pos] is where pos stands in m_sorted.
    std::vector<std::uint32_t> m_groupStart;
    std::vector<std::uint32_t> m_next;  // while grouping: where each group's next position goes
    std::vector<std::uint32_t> m_sorted;
    std::vector<std::uint32_t> m_rank;
    std::vector<std::uint32_t> m_literalCost;  // prefix sums, sixteenths of a bit
};

}  // namespace vellumar::lit::lzx
