#pragma once
// Reading the PNG pictures our converter writes back into pixels, and
// writing small real ones, for tests.

#include <cstdint>
#include <string>
#include <vector>

namespace vellumar::epub::test {

struct PngPixels {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    unsigned channels = 3;  // 3: red, green, blue; 4: and alpha
    std::vector<std::uint8_t> bytes;

    // The red, green and blue of one pixel, as 0xRRGGBB.
    std::uint32_t Rgb(std::uint32_t x, std::uint32_t y) const;
};

// The picture's pixels with `channels` channels; fails the test and gives
// no pixels when the bytes are not a PNG picture.
PngPixels DecodePng(const std::vector<std::uint8_t>& png, unsigned channels);

// The pixels as a PNG file; fails the test and gives "" when libpng cannot.
std::string EncodePng(const PngPixels& pixels);

}  // namespace vellumar::epub::test
