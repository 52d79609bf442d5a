/*
 * Exercises SvgRenderer, which turns SVG text into PNG bytes and throws ProblemError when it
 * refuses a drawing. The renderer is built with a lookup that maps a path inside the book to that
 * file's bytes, and optionally with SvgLimits. Render takes the drawing and the path of the
 * document that uses it, and relative hrefs are resolved against that document's folder. The tests
 * check output size, the white background, which pictures the drawing may pull in, and refusals of
 * oversized pictures and slow drawings. The slow-drawing test relies on a time budget that the
 * same renderer keeps across calls.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "epub/DataUri.h"
#include "epub/Problem.h"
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

// Renders with no book around the drawing.
std::optional<std::vector<std::uint8_t>> SvgToPng(const std::string& svg) {
    // The lookup finds nothing, so any picture the drawing names stays blank.
    SvgRenderer renderer([](const std::string&) { return std::nullopt; });
    // Both the ProblemError refusal and broken input end up as nullopt, so a caller only has to
    // check has_value.
    try {
        return renderer.Render(svg, "OEBPS/drawing.svg");
    } catch (const ProblemError&) {
        return std::nullopt;
    }
}

std::string AsText(const std::vector<std::uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// A PNG header that claims the size and holds nothing else.
std::string PngClaiming(std::uint32_t width, std::uint32_t height) {
    std::string png("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
    for (std::uint32_t v : {width, height}) {
        for (int shift = 24; shift >= 0; shift -= 8) {
            png += static_cast<char>((v >> shift) & 0xFF);
        }
    }
    return png + std::string("\x08\x02\0\0\0\0\0\0\0", 9);
}

// The rectangle spans 25% to 75% of each side, so the centre pixel is black at any size while the
// corner shows the background.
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
        // The PNG is decoded as 3 channels, so the corner is only white if the background was
        // painted white and not left transparent.
        const test::PngPixels picture = test::DecodePng(*png, 3);
        ASSERT_EQ(picture.width, c.width);
        ASSERT_EQ(picture.height, c.height);
        EXPECT_EQ(picture.Rgb(picture.width / 2, picture.height / 2), 0x000000U);
        EXPECT_EQ(picture.Rgb(0, 0), 0xFFFFFFU);
    }
    // Neither plain text nor unclosed markup produces a PNG.
    EXPECT_FALSE(SvgToPng("not a drawing").has_value());
    EXPECT_FALSE(SvgToPng(Svg("width=\"10\" height=\"10\"", "<rect")).has_value());
}

TEST(SvgImageTest, DrawingCannotLoadFiles) {
    // A red picture on disk, named by the drawing: it must stay out.
    vellumar::test::TempDir dir("svg-image");
    const std::string red = dir / "red.svg";
    dir.WriteFile("red.svg", Svg("width=\"20\" height=\"20\"",
                                 "<rect width=\"20\" height=\"20\" fill=\"red\"/>"));
    // The href is tried as a file URI, as an absolute path, and as a name relative to the drawing.
    // The lookup answers nothing for each.
    for (const std::string& href : {"file://" + red, red, std::string("red.svg")}) {
        SCOPED_TRACE(href);
        const auto png =
            SvgToPng(Svg("width=\"20\" height=\"20\"",
                         "<image width=\"20\" height=\"20\" xlink:href=\"" + href + "\"/>"));
        // A picture that cannot be loaded does not stop the render; the drawing still comes out,
        // and that spot stays white.
        ASSERT_TRUE(png.has_value());
        const test::PngPixels picture = test::DecodePng(*png, 3);
        ASSERT_EQ(picture.width, 20U);
        EXPECT_EQ(picture.Rgb(10, 10), 0xFFFFFFU);
    }
}

TEST(SvgImageTest, DrawingsShowTheBooksOwnPicturesAndNothingElse) {
    const std::string square = "<rect width=\"20\" height=\"20\" fill=\"red\"/>";
    // The book's red picture is the renderer's own PNG of a red square, so its centre is exactly
    // 0xFF0000.
    const std::string red = AsText(*SvgToPng(Svg("width=\"20\" height=\"20\"", square)));
    const std::string redUri = MakeDataUri("image/png", red);
    std::vector<std::string> asked;
    // The lookup records every path it is asked for and answers only for the one real picture.
    SvgRenderer renderer([&](const std::string& path) -> std::optional<std::string> {
        asked.push_back(path);
        return path == "OEBPS/images/red.png" ? std::optional<std::string>(red) : std::nullopt;
    });
    struct Case {
        std::string href;
        std::uint32_t middle;  // the colour the picture's place gets
    };
    const Case cases[] = {
        {"../images/red.png", 0xFF0000},      // a picture of the book, relative to the page
        {redUri, 0xFF0000},                   // a data: picture
        {"/OEBPS/images/red.png", 0xFFFFFF},  // absolute: outside
        {"file:///OEBPS/images/red.png", 0xFFFFFF},
        {"../../../images/red.png", 0xFFFFFF},  // climbs above the book
        {"http://example.com/red.png", 0xFFFFFF},
        {"../images/missing.png", 0xFFFFFF},
        {"data:image/svg+xml;base64,PHN2Zy8+", 0xFFFFFF},  // no drawings in drawings
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.href);
        const auto png = renderer.Render(
            Svg("width=\"20\" height=\"20\"",
                "<circle r=\"1\" cx=\"1\" cy=\"1\"/><image width=\"20\" height=\"20\" "
                "xlink:href=\"" +
                    c.href + "\"/>"),
            "OEBPS/text/page.xhtml");
        const test::PngPixels picture = test::DecodePng(png, 3);
        EXPECT_EQ(picture.Rgb(10, 10), c.middle);
    }
    // Only the book was asked, and only for what stays inside it.
    EXPECT_EQ(asked,
              (std::vector<std::string>{"OEBPS/images/red.png", "OEBPS/images/missing.png"}));
}

TEST(SvgImageTest, DrawingsBeyondTheirLimitsAreRefused) {
    // Judging by the messages checked below, the first limit gives each drawing 1 s, and the
    // trailing 2 gives the whole book 2 s.
    SvgRenderer renderer([](const std::string&) { return std::nullopt; },
                         SvgLimits{ConfinedLimits{1, 512ULL << 20}, 2});
    // A refusal returns its message and must be of kind Unsafe. A successful render returns
    // "rendered", which contains none of the phrases searched for, so the check then fails.
    auto refusal = [&renderer](const std::string& svg) {
        try {
            renderer.Render(svg, "OEBPS/page.xhtml");
        } catch (const ProblemError& error) {
            EXPECT_EQ(error.problem().kind, Problem::Kind::Unsafe);
            return std::string(error.what());
        }
        return std::string("rendered");
    };
    // A few bytes that claim 60,000 x 60,000 pixels, as <image> and <feImage>.
    const std::string huge = MakeDataUri("image/png", PngClaiming(60000, 60000));
    EXPECT_NE(refusal(Svg("width=\"9\" height=\"9\"", "<image xlink:href=\"" + huge + "\"/>"))
                  .find("60000 x 60000 pixels"),
              std::string::npos);
    EXPECT_NE(refusal(Svg("width=\"9\" height=\"9\"",
                          "<filter id=\"f\"><feImage href=\"" + huge + "\"/></filter>"))
                  .find("60000 x 60000 pixels"),
              std::string::npos);
    // Blur upon blur over a large canvas: stopped at its time.
    std::string circles;
    for (int i = 0; i < 200; ++i) {
        circles += "<circle cx=\"" + std::to_string(i * 20) +
                   "\" cy=\"2000\" r=\"1500\" "
                   "filter=\"url(#b)\"/>";
    }
    const std::string slow =
        Svg("width=\"4096\" height=\"4096\"",
            "<filter id=\"b\" x=\"-2\" y=\"-2\" width=\"5\" height=\"5\"><feGaussianBlur "
            "stdDeviation=\"400\"/><feGaussianBlur stdDeviation=\"300\"/></filter>" +
                circles);
    // Each of the first two slow renders runs out its 1 s, which spends the book's 2 s between
    // them.
    EXPECT_NE(refusal(slow).find("took longer than 1 s"), std::string::npos);
    EXPECT_NE(refusal(slow).find("took longer than"), std::string::npos);
    // The book's time is spent: every further drawing is refused at once.
    EXPECT_NE(refusal(slow).find("take longer than 2 s"), std::string::npos);
}

}  // namespace
}  // namespace vellumar::epub
