#pragma once
// Deterministic inputs for the LZX tests: markup like a book's pages, bytes
// that do not compress, runs, and a mix that makes the compressor change
// block types within a window.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace vellumar::lit::test {

using Bytes = std::vector<std::uint8_t>;

Bytes Markup(std::size_t size, std::uint32_t seed = 1);
Bytes Noise(std::size_t size, std::uint32_t seed = 1);
Bytes Run(std::size_t size, std::uint8_t value);
// Alternating stretches of markup and noise.
Bytes Mixed(std::size_t size, std::size_t stretch);
// Noise repeated at offsets that all share their three low bits, as suits
// aligned-offset blocks.
Bytes AlignedOffsets(std::size_t size, std::uint32_t seed = 1);

struct Sample {
    std::string name;
    Bytes data;
};
// The inputs every round trip goes through: sizes around frame and window
// edges, and each kind of content.
std::vector<Sample> StandardSamples();

Bytes Slice(std::span<const std::uint8_t> data, std::size_t offset, std::size_t size);

}  // namespace vellumar::lit::test
