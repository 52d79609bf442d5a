// Fuzz target: decodes arbitrary bytes as an LZX stream, and round-trips them
// through the compressor. Built with libFuzzer under clang, or with
// unzip/fuzz/StandaloneDriver.cpp to replay inputs.
//
// Input: byte 0 picks the mode (even: decode, odd: round trip); bytes 1-3
// give the output size for decoding (at most two windows and a bit); the rest is the data.
#include "lit/lzx/Lzx.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) {
        return 0;
    }
    const std::span<const std::uint8_t> body(data + 4, size - 4);
    if ((data[0] & 1) == 0) {
        const std::size_t outputSize =
            (data[1] | (std::size_t{data[2]} << 8) | (std::size_t{data[3]} << 16)) % (5u << 16);
        const auto result = vellumar::lit::DecompressLzx(body, outputSize);
        if (result && result->size() != outputSize) {
            std::abort();  // tells the fuzzer it found a fault
        }
        return 0;
    }
    const vellumar::lit::LzxStream stream = vellumar::lit::CompressLzx(body, 1 + data[1] % 2);
    const auto result = vellumar::lit::DecompressLzx(stream.bytes, body.size());
    if (!result || !std::equal(result->begin(), result->end(), body.begin(), body.end())) {
        std::abort();
    }
    return 0;
}
