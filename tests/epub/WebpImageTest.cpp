/*
 * Checks that WebpToPng turns lossless WebP files, with and without alpha, into PNGs with exactly
 * the same pixels and size. It also checks that truncated, oversized, header-damaged and non-WebP
 * input is refused, each with its exact reason. The inputs are encoded here with libwebp, apart
 * from one fixed oversized file.
 */
#include <gtest/gtest.h>
#include <webp/encode.h>

#include <cstdint>
#include <string>
#include <vector>

#include "epub/WebpImage.h"
#include "tests/epub/PngPixels.h"

namespace vellumar::epub {
namespace {

// A picture of `width` x `height` whose pixels differ, with or without alpha.
std::vector<std::uint8_t> Pixels(int width, int height, int channels) {
    // Channel values wrap modulo 256 through the cast. For a 37 x 21 picture the alpha 255 - x - y
    // stays between 199 and 255.
    std::vector<std::uint8_t> pixels;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            pixels.push_back(static_cast<std::uint8_t>(x * 9));
            pixels.push_back(static_cast<std::uint8_t>(y * 13));
            pixels.push_back(static_cast<std::uint8_t>(x * y));
            if (channels == 4) {
                pixels.push_back(static_cast<std::uint8_t>(255 - x - y));
            }
        }
    }
    return pixels;
}

// Lossless encoding is what lets the decoded pixels be compared byte for byte. The row stride is
// width times channels.
std::string LosslessWebp(const std::vector<std::uint8_t>& pixels, int width, int height,
                         int channels) {
    std::uint8_t* out = nullptr;
    const std::size_t size =
        channels == 4 ? WebPEncodeLosslessRGBA(pixels.data(), width, height, width * 4, &out)
                      : WebPEncodeLosslessRGB(pixels.data(), width, height, width * 3, &out);
    // libwebp allocates the output and reports its size, and the buffer has to be released with
    // WebPFree.
    std::string bytes(reinterpret_cast<const char*>(out), size);
    WebPFree(out);
    return bytes;
}

TEST(WebpImageTest, BecomesAPngOfTheSamePixels) {
    for (const int channels : {3, 4}) {
        SCOPED_TRACE(channels);
        // Odd sizes, 37 x 21, are used rather than a square.
        const std::vector<std::uint8_t> pixels = Pixels(37, 21, channels);
        const std::string webp = LosslessWebp(pixels, 37, 21, channels);
        ASSERT_TRUE(IsWebp(webp));
        const auto png = WebpToPng(webp);
        ASSERT_TRUE(png.Ok()) << png.Error().reason;
        const test::PngPixels decoded = test::DecodePng(*png, channels);
        EXPECT_EQ(decoded.bytes, pixels);
        EXPECT_EQ(decoded.width, 37U);
        EXPECT_EQ(decoded.height, 21U);
    }
}

TEST(WebpImageTest, DamagedOrOversizedPicturesAreRefused) {
    const std::string good = LosslessWebp(Pixels(8, 8, 3), 8, 8, 3);
    // A real 6400 x 6400 picture of one colour in 38 bytes (libwebp, lossless,
    // method 0): it would decode, but to 164 MB.
    const std::string huge(
        "\x52\x49\x46\x46\x1e\x00\x00\x00\x57\x45\x42\x50\x56\x50\x38\x4c\x11\x00\x00\x00\x2f"
        "\xff\xd8\x3f\x06\x07\x50\xe4\x22\x17\xb9\xff\x81\x88\xe8\x7f\x00\x00",
        38);
    ASSERT_TRUE(IsWebp(huge));
    const std::vector<std::pair<std::string, std::string>> refused = {
        {good.substr(0, good.size() / 2), "its pixels do not decode"},
        {huge, "it has 6400 x 6400 pixels, more than the 40 million a picture may have"},
        {std::string("RIFF\x10\0\0\0WEBPVP8 ", 16), "its header does not decode"},
        {"not a picture", "it is not a WebP file"}};
    for (const auto& [bytes, reason] : refused) {
        const auto png = WebpToPng(bytes);
        ASSERT_FALSE(png.Ok()) << bytes.size();
        EXPECT_EQ(png.Error().reason, reason);
    }
    EXPECT_FALSE(IsWebp("\x89PNG\r\n\x1a\n"));
}

}  // namespace
}  // namespace vellumar::epub
