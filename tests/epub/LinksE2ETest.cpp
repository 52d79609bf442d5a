// Links of a page through the real converter and back through calibre: our
// LIT file is turned into an EPUB by calibre's ebook-convert, and every
// picture a page of that EPUB shows must be a file of it. A link the writer
// failed to turn into the picture's id would come back as text naming a file
// that calibre never wrote.
#include <gtest/gtest.h>

#include <regex>

#include "PngPixels.h"
#include "ZipWriter.h"
#include "book/Links.h"
#include "epub/BookArchive.h"
#include "tests/support/TempDir.h"

namespace vellumar::epub::test {
namespace {

using vellumar::test::ReadFile;
using vellumar::test::Shell;
using vellumar::test::ShellQuote;
using vellumar::test::TempDir;

// Every src of an <img> in the page's markup.
std::vector<std::string> PictureSources(const std::string& page) {
    static const std::regex kImg(R"re(<img\b[^>]*\bsrc="([^"]*)")re");
    std::vector<std::string> out;
    for (auto it = std::sregex_iterator(page.begin(), page.end(), kImg);
         it != std::sregex_iterator(); ++it) {
        out.push_back((*it)[1].str());
    }
    return out;
}

TEST(LinksE2ETest, PictureLinksWithAQueryOrEscapesReachThePictureAfterARoundTrip) {
    TempDir dir("epub-links");
    const PngPixels red{1, 1, 3, {0xff, 0, 0}};
    const PngPixels blue{1, 1, 3, {0, 0, 0xff}};
    const std::string book = dir / "links.epub";
    ASSERT_TRUE(WriteZip(
        book, MinimalEpub(
                  "<p>A red picture.</p><p><img src=\"pic.png?v=1\" alt=\"red\"/></p>"
                  "<p>A blue one.</p><p><img src=\"../OEBPS/images/b%2Dc.png?size=2\" "
                  "alt=\"blue\"/></p>",
                  {{"OEBPS/pic.png", EncodePng(red)}, {"OEBPS/images/b-c.png", EncodePng(blue)}})));
    const std::string lit = dir / "links.lit";
    const std::string err = dir / "err.txt";
    ASSERT_EQ(Shell(std::string("VELLUMAR_ENGINE=native ") + VELLUMAR_CONVERTER_PROGRAM + " " +
                    ShellQuote(book) + " " + ShellQuote(lit) + " >/dev/null 2>" + ShellQuote(err)),
              0)
        << ReadFile(err);
    const std::string back = dir / "back.epub";
    ASSERT_EQ(Shell("ebook-convert " + ShellQuote(lit) + " " + ShellQuote(back) + " >/dev/null 2>" +
                    ShellQuote(err)),
              0)
        << "calibre's ebook-convert: " << ReadFile(err);

    const auto archive = BookArchive::Open(back);
    std::vector<std::uint32_t> shown;
    for (const std::string& name : archive->Names()) {
        if (!name.ends_with(".html") && !name.ends_with(".xhtml")) {
            continue;
        }
        for (const std::string& src : PictureSources(archive->Read(name))) {
            SCOPED_TRACE(name + ": " + src);
            const auto picture = book::LinkedFile(name, src);
            ASSERT_TRUE(picture.has_value());
            ASSERT_TRUE(archive->Has(*picture));
            const std::string bytes = archive->Read(*picture);
            const PngPixels pixels =
                DecodePng(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), 3);
            if (!pixels.bytes.empty()) {
                shown.push_back(pixels.Rgb(0, 0));
            }
        }
    }
    EXPECT_EQ(shown, (std::vector<std::uint32_t>{0xff0000, 0x0000ff}));
}

}  // namespace
}  // namespace vellumar::epub::test
