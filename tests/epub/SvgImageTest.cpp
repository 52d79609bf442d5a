#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "epub/SvgImage.h"
#include "tests/epub/PngPixels.h"
#include "tests/support/TempDir.h"

namespace vellumar::epub {
namespace {

std::string Svg(const std::string& attributes, const std::string& content) {
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" "
           "xmlns:xlink=\"http://www.w3.org/1999/xlink\" " +
           attributes + ">" + content + "</svg>";
}

TEST(SvgImageTest, DrawingsRenderOnWhiteAtTheirSize) {
    struct Case {
        std::string attributes;
        std::uint32_t width;
        std::uint32_t height;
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
        const test::PngPixels picture = test::DecodePng(*png, 3);
        ASSERT_EQ(picture.width, c.width);
        ASSERT_EQ(picture.height, c.height);
        EXPECT_EQ(picture.Rgb(picture.width / 2, picture.height / 2), 0x000000U);
        EXPECT_EQ(picture.Rgb(0, 0), 0xFFFFFFU);
    }
    EXPECT_FALSE(SvgToPng("not a drawing").has_value());
    EXPECT_FALSE(SvgToPng(Svg("width=\"10\" height=\"10\"", "<rect")).has_value());
}

TEST(SvgImageTest, DrawingCannotLoadFiles) {
    // A red picture on disk, named by the drawing: it must stay out.
    vellumar::test::TempDir dir("svg-image");
    const std::string red = dir / "red.svg";
    dir.WriteFile("red.svg", Svg("width=\"20\" height=\"20\"",
                                 "<rect width=\"20\" height=\"20\" fill=\"red\"/>"));
    for (const std::string& href : {"file://" + red, red, std::string("red.svg")}) {
        SCOPED_TRACE(href);
        const auto png =
            SvgToPng(Svg("width=\"20\" height=\"20\"",
                         "<image width=\"20\" height=\"20\" xlink:href=\"" + href + "\"/>"));
        ASSERT_TRUE(png.has_value());
        const test::PngPixels picture = test::DecodePng(*png, 3);
        ASSERT_EQ(picture.width, 20U);
        EXPECT_EQ(picture.Rgb(10, 10), 0xFFFFFFU);
    }
}

}  // namespace
}  // namespace vellumar::epub
