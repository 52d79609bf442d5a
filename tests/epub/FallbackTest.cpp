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

// A real 1 x 1 grey TIFF picture, uncompressed.
std::string TinyTiff() {
    std::string tiff("II*\0\x08\0\0\0", 8);
    auto put16 = [&tiff](unsigned v) {
        tiff += static_cast<char>(v & 0xFF);
        tiff += static_cast<char>(v >> 8);
    };
    auto put32 = [&](unsigned v) {
        put16(v & 0xFFFF);
        put16(v >> 16);
    };
    const unsigned entries[][3] = {{256, 3, 1}, {257, 3, 1}, {258, 3, 8}, {259, 3, 1}, {262, 3, 1},
                                   {273, 4, 0}, {277, 3, 1}, {278, 3, 1}, {279, 4, 1}};
    const unsigned pixelAt = 8 + 2 + 9 * 12 + 4;
    put16(9);
    for (const auto& e : entries) {
        put16(e[0]);
        put16(e[1]);
        put32(1);
        const unsigned value = e[0] == 273 ? pixelAt : e[2];
        if (e[1] == 3) {
            put16(value);
            put16(0);
        } else {
            put32(value);
        }
    }
    put32(0);
    tiff += '\x80';
    return tiff;
}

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
    // A TIFF picture, a format our converter does not carry.
    ASSERT_TRUE(WriteZip(drawing, MinimalEpub("<p>Before the picture.</p><img src=\"pic.tif\"/>",
                                              {{"OEBPS/pic.tif", TinyTiff()}})));
    const std::string encrypted = dir / "encrypted.epub";
    ASSERT_TRUE(WriteZip(
        encrypted, MinimalEpub("<p>Secret.</p>", {{"META-INF/encryption.xml", kAesEncryption}})));

    // calibre converts such a picture: it makes the book.
    Outcome run = Convert(dir, drawing, dir / "drawing.lit", "VELLUMAR_ENGINE=auto");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(
        run.out.find("in a format we do not carry (OEBPS/pic.tif); handing the book to calibre"),
        std::string::npos)
        << run.out;
    EXPECT_TRUE(ReadFile(dir / "drawing.lit").starts_with("ITOLITLS"));

    // The encrypted book is handed on too; calibre refuses it in its turn.
    run = Convert(dir, encrypted, dir / "encrypted.lit", "VELLUMAR_ENGINE=auto");
    EXPECT_NE(run.status, 0);
    EXPECT_NE(run.out.find("the book is encrypted"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("handing the book to calibre"), std::string::npos) << run.out;
    EXPECT_NE(run.err.find("DRM"), std::string::npos) << run.err;
    EXPECT_EQ(ReadFile(dir / "encrypted.lit"), "");
    // The last line, which the front ends show, gives our reason first.
    std::string last = run.err.substr(0, run.err.find_last_not_of('\n') + 1);
    last = last.substr(last.rfind('\n') + 1);
    EXPECT_TRUE(last.starts_with("ebook-convert: " + encrypted + ": the book is encrypted"))
        << last;
    EXPECT_NE(last.find("; calibre could not convert it either: "), std::string::npos) << last;
    EXPECT_NE(last.find("DRM"), std::string::npos) << last;

    // Without calibre the reason is the last line, and nothing is written.
    run = Convert(dir, drawing, dir / "none.lit", "PATH=/nonexistent");
    EXPECT_EQ(run.status, 127);
    EXPECT_NE(run.err.find("pic.tif"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("calibre's ebook-convert, which would convert it, is not installed"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(ReadFile(dir / "none.lit"), "");
    // calibre would refuse a protected book too: nothing claims otherwise.
    run = Convert(dir, encrypted, dir / "none.lit", "PATH=/nonexistent");
    EXPECT_EQ(run.status, 127);
    EXPECT_NE(run.err.find("calibre's ebook-convert is not installed"), std::string::npos)
        << run.err;
    EXPECT_EQ(run.err.find("would convert it"), std::string::npos) << run.err;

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
