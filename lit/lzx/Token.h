#pragma once
// One parsed item of a window: a literal, or a match already expressed in
// the symbols LZX codes it with.

#include "lit/lzx/LzxFormat.h"

#include <cstdint>

namespace vellumar::lit::lzx {

struct Token {
    static constexpr std::uint16_t kNoLength = 0xFFFF;

    std::uint16_t mainSymbol = 0;            // literal byte, or 256 + 8 * slot + length header
    std::uint16_t lengthSymbol = kNoLength;  // for length headers of 7
    std::uint32_t footer = 0;                // offset bits below the slot's base

    unsigned Slot() const { return (mainSymbol - kLiterals) >> 3; }
    bool IsMatch() const { return mainSymbol >= kLiterals; }
};

}  // namespace vellumar::lit::lzx
