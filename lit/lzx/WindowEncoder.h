#pragma once
// Codes one parsed window as LZX blocks: splits it into blocks of whole
// frames, picks each block's type (verbatim, aligned offset or stored) by its
// size, and re-aligns the stream to a word after every frame.

#include "lit/lzx/LazyParser.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vellumar::lit::lzx {

struct EncodedWindow {
    std::vector<std::uint8_t> bytes;
    std::vector<std::uint64_t> frameOffsets;  // relative to the window's start
};

void EncodeWindow(const std::uint8_t* data, std::size_t size, const ParsedWindow& parsed,
                  EncodedWindow& out);

}  // namespace vellumar::lit::lzx
