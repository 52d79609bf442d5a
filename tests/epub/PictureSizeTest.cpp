/*
 * Tests two header readers. ClaimedSize reads only the first bytes of a PNG, GIF, JPEG or WebP
 * file to get the width and height the file claims, and gives a reason string when it cannot.
 * ParseDataUri splits a data: URI into a lower-cased media type and its decoded bytes. Failures
 * are compared by their exact reason text, so rewording a message breaks these tests.
 */
#include "epub/PictureSize.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "epub/DataUri.h"

namespace vellumar::epub {
namespace {

// The size a header claims, or why there is none.
TEST(PictureSizeTest, HeadersGiveTheirSizeOrTheReasonTheyCannot) {
    const std::string png =
        std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\x01\x2c\0\0\0\x64", 24);
    const std::string gif = std::string("GIF89a\x40\x01\xf0\x00", 10);
    // SOI, an APP0 segment of 4 bytes, then a baseline frame of 600 x 800.
    const std::string jpeg =
        std::string("\xff\xd8\xff\xe0\x00\x04\x00\x00\xff\xc0\x00\x11\x08\x03\x20\x02\x58\x03", 18);
    // A real lossless WebP of 6400 x 6400 pixels of one colour (libwebp).
    const std::string webp(
        "\x52\x49\x46\x46\x1e\x00\x00\x00\x57\x45\x42\x50\x56\x50\x38\x4c\x11\x00\x00\x00\x2f"
        "\xff\xd8\x3f\x06\x07\x50\xe4\x22\x17\xb9\xff\x81\x88\xe8\x7f\x00\x00",
        38);
    struct Case {
        std::string name, bytes;
        std::uint32_t width, height;
        std::string reason;
    };
    // Each cut-short case takes a prefix of a good header. The expected reason shows which stage
    // of the reader gave up, from a truncated chunk to a missing frame.
    const std::vector<Case> cases = {
        {"png", png, 300, 100, ""},
        {"gif", gif, 320, 240, ""},
        {"jpeg", jpeg, 600, 800, ""},
        {"webp", webp, 6400, 6400, ""},
        {"webp without its chunk", webp.substr(0, 16), 0, 0, "its header does not decode"},
        {"png cut short", png.substr(0, 20), 0, 0, "its header is cut short or damaged"},
        {"jpeg without a frame", jpeg.substr(0, 12), 0, 0, "its JPEG header holds no frame size"},
        {"jpeg with a broken segment", std::string("\xff\xd8\xff\xe0\x00\x02", 6) + "not a marker",
         0, 0, "its JPEG segments are damaged"},
        {"tiff", "II*\0 a tiff picture", 0, 0, "it is not a PNG, JPEG, GIF or WebP picture"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto size = ClaimedSize(c.bytes);
        if (c.reason.empty()) {
            ASSERT_TRUE(size.Ok()) << size.Error().reason;
            EXPECT_EQ(size->width, c.width);
            EXPECT_EQ(size->height, c.height);
        } else {
            ASSERT_FALSE(size.Ok());
            EXPECT_EQ(size.Error().reason, c.reason);
        }
    }
}

TEST(PictureSizeTest, DataUrisDecodeOrSayWhyNot) {
    // The leading space is skipped and "PNG" is lower-cased. The eight base64 characters decode to
    // exactly six bytes.
    const auto picture = ParseDataUri(" data:image/PNG;base64,iVBORw0K");
    ASSERT_TRUE(picture.Ok()) << picture.Error().reason;
    EXPECT_EQ(picture->mediaType, "image/png");
    EXPECT_EQ(picture->bytes, "\x89PNG\r\n");
    // With no ";base64" the data is percent-decoded instead, so "%20" becomes a space.
    EXPECT_EQ(ParseDataUri("data:,a%20b")->bytes, "a b");
    const std::vector<std::pair<std::string, std::string>> refused = {
        {"http://example.com/a.png", "it is not a data: URI"},
        {"data:image/png;base64", "it has no ',' before its data"},
        {"data:image/png;base64,iVBO*", "its base64 holds a character outside the alphabet"},
        {"data:image/png;base64,iVBOR", "its base64 ends with a lone character"},
    };
    for (const auto& [uri, reason] : refused) {
        const auto parsed = ParseDataUri(uri);
        ASSERT_FALSE(parsed.Ok()) << uri;
        EXPECT_EQ(parsed.Error().reason, reason) << uri;
    }
}

}  // namespace
}  // namespace vellumar::epub
