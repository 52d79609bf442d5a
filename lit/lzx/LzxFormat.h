#pragma once
// The numbers of the LZX format that the encoder and the decoder must agree
// on, for the one window size LIT uses.

#include "lit/lzx/Lzx.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace vellumar::lit::lzx {

inline constexpr std::size_t kWindowSize = std::size_t{1} << kLzxWindowBits;
inline constexpr std::size_t kSegmentSize = kLzxFrameSize * kLzxFramesPerReset;
static_assert(kSegmentSize == kWindowSize, "one reset interval is one window");

inline constexpr unsigned kPositionSlots = 34;  // for a 2^17 window
inline constexpr unsigned kLiterals = 256;
inline constexpr unsigned kMainSymbols = kLiterals + 8 * kPositionSlots;
inline constexpr unsigned kLengthSymbols = 249;
inline constexpr unsigned kAlignedSymbols = 8;
inline constexpr unsigned kPretreeSymbols = 20;
inline constexpr unsigned kMaxCodeLength = 16;
inline constexpr unsigned kMinMatch = 2;
inline constexpr unsigned kMaxMatch = kMinMatch + 7 + kLengthSymbols - 1;  // 257
inline constexpr std::uint32_t kMaxOffset = kWindowSize - 3;

enum BlockType : unsigned { kVerbatim = 1, kAligned = 2, kUncompressed = 3 };

struct SlotTable {
    std::array<std::uint8_t, kPositionSlots> extraBits{};
    std::array<std::uint32_t, kPositionSlots + 1> base{};
};

constexpr SlotTable MakeSlotTable() {
    SlotTable t;
    std::uint32_t base = 0;
    for (unsigned slot = 0; slot < kPositionSlots; ++slot) {
        // Two slots per bit count from 0 up, capped at 17 bits.
        const unsigned bits = slot < 4 ? 0 : (slot - 2) / 2;
        t.extraBits[slot] = static_cast<std::uint8_t>(bits > 17 ? 17 : bits);
        t.base[slot] = base;
        base += std::uint32_t{1} << t.extraBits[slot];
    }
    t.base[kPositionSlots] = base;
    return t;
}

inline constexpr SlotTable kSlots = MakeSlotTable();
static_assert(kSlots.base[4] == 4 && kSlots.base[5] == 6 && kSlots.base[33] == 98304);
static_assert(kSlots.base[kPositionSlots] == kWindowSize, "the last slot reaches the window's end");

}  // namespace vellumar::lit::lzx
