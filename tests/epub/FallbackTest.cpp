// Books our converter declines go to the real calibre, which says so; without
// calibre on PATH the converter fails with the reason.
#include <gtest/gtest.h>

#include "ZipWriter.h"
#include "tests/support/TempDir.h"

namespace vellumar::epub::test {
namespace {

using vellumar::test::ReadFile;
using vellumar::test::Shell;
using vellumar::test::ShellQuote;
using vellumar::test::TempDir;

constexpr const char* kAesEncryption =
    R"(<encryption xmlns="urn:oasis:names:tc:opendocument:xmlns:container"
  xmlns:enc="http://www.w3.org/2001/04/xmlenc#">
  <enc:EncryptedData><enc:EncryptionMethod Algorithm="http://www.w3.org/2001/04/xmlenc#aes128-cbc"/>
    <enc:CipherData><enc:CipherReference URI="OEBPS/page.xhtml"/></enc:CipherData>
  </enc:EncryptedData>
</encryption>)";

struct Outcome {
    int status;
    std::string out;
    std::string err;
};

Outcome Convert(const TempDir& dir, const std::string& book, const std::string& lit,
                const std::string& environment) {
    const std::string out = dir / "out.txt", err = dir / "err.txt";
    const int status =
        Shell(environment + " " + VELLUMAR_CONVERTER_PROGRAM + " " + ShellQuote(book) + " " +
              ShellQuote(lit) + " >" + ShellQuote(out) + " 2>" + ShellQuote(err));
    return {status, ReadFile(out), ReadFile(err)};
}

TEST(FallbackTest, DeclinedBooksGoToCalibre) {
    TempDir dir("epub-fallback");
    const std::string drawing = dir / "drawing.epub";
    // A drawing around a picture of its own, which our renderer does not load.
    ASSERT_TRUE(
        WriteZip(drawing, MinimalEpub("<p>Before the drawing.</p><svg "
                                      "xmlns=\"http://www.w3.org/2000/svg\" "
                                      "xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"20\" "
                                      "height=\"20\"><circle r=\"8\" cx=\"10\" cy=\"10\"/><image "
                                      "xlink:href=\"pic.png\" width=\"5\" height=\"5\"/></svg>")));
    const std::string encrypted = dir / "encrypted.epub";
    ASSERT_TRUE(WriteZip(
        encrypted, MinimalEpub("<p>Secret.</p>", {{"META-INF/encryption.xml", kAesEncryption}})));

    // calibre rasterizes such a drawing: it makes the book.
    Outcome run = Convert(dir, drawing, dir / "drawing.lit", "VELLUMAR_ENGINE=auto");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("rasterizing with them; handing the book to calibre"), std::string::npos)
        << run.out;
    EXPECT_TRUE(ReadFile(dir / "drawing.lit").starts_with("ITOLITLS"));

    // The encrypted book is handed on too; calibre refuses it in its turn.
    run = Convert(dir, encrypted, dir / "encrypted.lit", "VELLUMAR_ENGINE=auto");
    EXPECT_NE(run.status, 0);
    EXPECT_NE(run.out.find("the book is encrypted"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("handing the book to calibre"), std::string::npos) << run.out;
    EXPECT_NE(run.err.find("DRM"), std::string::npos) << run.err;
    EXPECT_EQ(ReadFile(dir / "encrypted.lit"), "");

    // Without calibre the reason is the last line, and nothing is written.
    run = Convert(dir, drawing, dir / "none.lit", "PATH=/nonexistent");
    EXPECT_EQ(run.status, 127);
    EXPECT_NE(run.err.find("SVG"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("calibre's ebook-convert, which would convert it, is not installed"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(ReadFile(dir / "none.lit"), "");

    // With the native engine nothing is handed on; with calibre everything is.
    run = Convert(dir, drawing, dir / "native.lit", "VELLUMAR_ENGINE=native");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out.find("calibre"), std::string::npos);
    run = Convert(dir, dir / "missing.epub", dir / "x.lit", "VELLUMAR_ENGINE=calibre");
    EXPECT_NE(run.out.find("the calibre engine is chosen; handing the book to calibre"),
              std::string::npos)
        << run.out;
}

}  // namespace
}  // namespace vellumar::epub::test
