#pragma once
// Turns one window of input into literals and matches: a hash-chain match
// finder with lazy evaluation, preferring LZX's three repeated offsets where
// they are nearly as long. Matches never cross a 32 KB frame, as readers
// decode frame by frame.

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
        int gain = 0;
    };

    Match Best(const std::uint8_t* data, std::size_t pos, std::size_t limit,
               const std::array<std::uint32_t, 3>& reps);
    void Insert(const std::uint8_t* data, std::size_t pos);

    std::vector<std::int32_t> m_head;
    std::vector<std::int32_t> m_prev;
};

}  // namespace vellumar::lit::lzx
