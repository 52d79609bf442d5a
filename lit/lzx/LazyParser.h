#pragma once
// Turns one window of input into literals and matches: at each position the
// match that saves the most bits (CostModel) among those the MatchFinder
// offers and the three repeated offsets; the parse is lazy (a better match
// one byte on wins). Matches never cross a 32 KB frame, as readers decode
// frame by frame.

#include "lit/lzx/CostModel.h"
#include "lit/lzx/MatchFinder.h"
#include "lit/lzx/Token.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory_resource>
#include <vector>

namespace vellumar::lit::lzx {

struct ParsedWindow {
    explicit ParsedWindow(std::pmr::memory_resource* memory = std::pmr::get_default_resource())
        : tokens(memory) {}

    std::pmr::vector<Token> tokens;  // up to one per byte: 1 MB for a whole window
    // Per frame: index of its first token, and the repeated offsets when it
    // ends (what a stored block ending there must record).
    std::vector<std::size_t> frameFirstToken;
    std::vector<std::array<std::uint32_t, 3>> frameEndOffsets;
};

class LazyParser final {
  public:
    // The tables walked at every position (about 900 KB) come from `memory`.
    explicit LazyParser(std::pmr::memory_resource* memory = std::pmr::get_default_resource())
        : m_finder(memory), m_costs(memory) {}

    // data holds at most one window.
    void Parse(const std::uint8_t* data, std::size_t size, ParsedWindow& out);

  private:
    // The candidate (or repeated offset) that saves the most bits, with its
    // saving in sixteenths of a bit; matches end by `limit`.
    Match Choose(std::size_t pos, std::size_t limit, const Candidates& found,
                 const std::array<std::uint32_t, 3>& reps, int& gain) const;
    // Lets pos join the match finder's tables, collecting its matches longer
    // than `beat` first when `found` is given.
    void Visit(std::size_t pos, Candidates* found, unsigned beat);

    const std::uint8_t* m_data = nullptr;
    MatchFinder m_finder;
    CostModel m_costs;
};

}  // namespace vellumar::lit::lzx
