#pragma once
// The numbers of the LZX format that the encoder and the decoder must agree
// on, for the one window size LIT uses: symbol counts, the widths of the
// fields written as plain bits, and the position slots.

#include "lit/lzx/Lzx.h"

#include <array>
#include <bit>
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
// A main symbol holds match lengths up to kMinMatch + 6 itself; this header
// value says the rest follows as a length symbol.
inline constexpr unsigned kLengthHeaderMax = 7;
inline constexpr unsigned kMaxMatch = kMinMatch + kLengthHeaderMax + kLengthSymbols - 1;  // 257
inline constexpr std::uint32_t kMaxOffset = kWindowSize - 3;

enum BlockType : unsigned { kVerbatim = 1, kAligned = 2, kUncompressed = 3 };

// Fields written as plain bits.
inline constexpr unsigned kE8FlagBits = 1;         // at the stream's start: call translation on
inline constexpr unsigned kBlockTypeBits = 3;      // each block header: its BlockType
inline constexpr unsigned kBlockSizeBits = 24;     // then its size in output bytes
inline constexpr unsigned kAlignedLengthBits = 3;  // each aligned-offset code length
inline constexpr unsigned kPretreeLengthBits = 4;  // each pretree code length
// The footer bits an aligned-offset block codes with its own tree.
inline constexpr unsigned kAlignedFooterBits = 3;
// Stored blocks start with the three repeated offsets, four bytes each.
inline constexpr std::size_t kStoredHeaderBytes = 12;

// Longest codes each length field can hold.
inline constexpr unsigned kMaxAlignedCodeLength = (1u << kAlignedLengthBits) - 1;
inline constexpr unsigned kMaxPretreeCodeLength = (1u << kPretreeLengthBits) - 1;

// Pretree symbols 0..16 change a code length by that much (modulo 17); the
// three above stand for runs, of `bits` more bits giving the run's length
// above `shortest`.
inline constexpr unsigned kLengthDeltas = 17;
struct PretreeRun {
    unsigned symbol;
    unsigned bits;
    unsigned shortest;
    constexpr unsigned Longest() const { return shortest + (1u << bits) - 1; }
};
inline constexpr PretreeRun kShortZeroRun{17, 4, 4};   // 4..19 lengths of zero
inline constexpr PretreeRun kLongZeroRun{18, 5, 20};   // 20..51 lengths of zero
inline constexpr PretreeRun kSameLengthRun{19, 1, 4};  // 4..5 lengths, one delta for all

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

// The position slot of a formatted offset (the match offset plus 2).
constexpr unsigned PositionSlot(std::uint32_t formatted) {
    if (formatted < 4) {
        return formatted;
    }
    const unsigned high = static_cast<unsigned>(std::bit_width(formatted)) - 1;
    return 2 * high + ((formatted >> (high - 1)) & 1);
}
static_assert(PositionSlot(kSlots.base[33]) == 33 && PositionSlot(kSlots.base[33] - 1) == 32);

}  // namespace vellumar::lit::lzx
