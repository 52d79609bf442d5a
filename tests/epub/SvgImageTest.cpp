#include <gtest/gtest.h>
#include <png.h>

#include <cstdint>
#include <string>
#include <vector>

#include "epub/SvgImage.h"
#include "tests/support/TempDir.h"

namespace vellumar::epub {
namespace {

struct Picture {
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    std::vector<std::uint8_t> rgb;

    // The red, green and blue of one pixel, as 0xRRGGBB.
    std::uint32_t At(png_uint_32 x, png_uint_32 y) const {
        const std::size_t i = 3 * (std::size_t{y} * width + x);
        return (std::uint32_t{rgb[i]} << 16) | (std::uint32_t{rgb[i + 1]} << 8) | rgb[i + 2];
    }
};

Picture Decode(const std::vector<std::uint8_t>& png) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    EXPECT_TRUE(png_image_begin_read_from_memory(&image, png.data(), png.size()));
    image.format = PNG_FORMAT_RGB;
    Picture picture{image.width, image.height, std::vector<std::uint8_t>(PNG_IMAGE_SIZE(image))};
    EXPECT_TRUE(png_image_finish_read(&image, nullptr, picture.rgb.data(), 0, nullptr));
    return picture;
}

std::string Svg(const std::string& attributes, const std::string& content) {
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" "
           "xmlns:xlink=\"http://www.w3.org/1999/xlink\" " +
           attributes + ">" + content + "</svg>";
}

TEST(SvgImageTest, DrawingsRenderOnWhiteAtTheirSize) {
    struct Case {
        std::string attributes;
        png_uint_32 width;
        png_uint_32 height;
    };
    const Case cases[] = {
        {"width=\"40\" height=\"20\"", 40, 20},
        {"viewBox=\"0 0 30 60\"", 30, 60},  // no size: the view box's
        {"", 600, 600},                     // neither: a default
        {"width=\"20000\" height=\"10000\" viewBox=\"0 0 40 20\"", 4096, 2048},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attributes);
        // A black square over the middle of the view, whatever its size.
        const auto png =
            SvgToPng(Svg(c.attributes, "<rect x=\"25%\" y=\"25%\" width=\"50%\" height=\"50%\"/>"));
        ASSERT_TRUE(png.has_value());
        const Picture picture = Decode(*png);
        EXPECT_EQ(picture.width, c.width);
        EXPECT_EQ(picture.height, c.height);
        EXPECT_EQ(picture.At(picture.width / 2, picture.height / 2), 0x000000U);
        EXPECT_EQ(picture.At(0, 0), 0xFFFFFFU);
    }
    EXPECT_FALSE(SvgToPng("not a drawing").has_value());
    EXPECT_FALSE(SvgToPng(Svg("width=\"10\" height=\"10\"", "<rect")).has_value());
}

TEST(SvgImageTest, DrawingCannotLoadFiles) {
    // A red picture on disk, named by the drawing: it must stay out.
    test::TempDir dir("svg-image");
    const std::string red = dir / "red.svg";
    dir.WriteFile("red.svg", Svg("width=\"20\" height=\"20\"",
                                 "<rect width=\"20\" height=\"20\" fill=\"red\"/>"));
    for (const std::string& href : {"file://" + red, red, std::string("red.svg")}) {
        SCOPED_TRACE(href);
        const auto png =
            SvgToPng(Svg("width=\"20\" height=\"20\"",
                         "<image width=\"20\" height=\"20\" xlink:href=\"" + href + "\"/>"));
        ASSERT_TRUE(png.has_value());
        EXPECT_EQ(Decode(*png).At(10, 10), 0xFFFFFFU);
    }
}

}  // namespace
}  // namespace vellumar::epub
