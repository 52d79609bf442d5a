#pragma once
// LZX as LIT files use it: a 128 KB window, the stream cut into 32 KB frames,
// and every window-sized run of frames compressed from a fresh state, so that
// each can be made (and read) on its own.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "base/Result.h"

namespace vellumar::lit {

inline constexpr unsigned kLzxWindowBits = 17;        // 128 KB window
inline constexpr std::size_t kLzxFrameSize = 0x8000;  // 32 KB of output per frame
inline constexpr std::size_t kLzxFramesPerReset = 4;  // fresh state every 128 KB

struct LzxStream {
    std::vector<std::uint8_t> bytes;
    // Compressed offset at which each frame starts, one per frame of input
    // (frameOffsets[0] == 0); what the reset table records.
    std::vector<std::uint64_t> frameOffsets;
};

// Compresses input; threads == 0 uses every core.
LzxStream CompressLzx(std::span<const std::uint8_t> input, unsigned threads = 0);

// Decodes a stream made with the parameters above into exactly outputSize
// bytes, or says why it cannot.
Result<std::vector<std::uint8_t>> DecompressLzx(std::span<const std::uint8_t> compressed,
                                                std::size_t outputSize);

}  // namespace vellumar::lit
