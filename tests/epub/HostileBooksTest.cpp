// Books made to harm whoever converts them, through the real converter with
// the default engine, a stand-in calibre first on PATH that notes every call,
// under a 1 GB address-space limit and a 20-second timer: each ends in time,
// none reaches calibre, and nothing of the files planted outside the book
// (a text and a picture) turns up in any output.
#include <gtest/gtest.h>

#include <zlib.h>

#include <fstream>
#include <sstream>

#include "ZipWriter.h"
#include "base/Sanitizers.h"
#include "epub/DataUri.h"
#include "tests/support/TempDir.h"

namespace vellumar::epub::test {
namespace {

using vellumar::test::ReadFile;
using vellumar::test::Shell;
using vellumar::test::ShellQuote;
using vellumar::test::TempDir;

// Markers planted in the two files outside the book. Any output that contains one has read a file
// outside the book.
constexpr const char* kCanaryText = "VELLUMAR-CANARY-TEXT";
constexpr const char* kCanaryPicture = "VELLUMAR-CANARY-PICTURE";

// The sanitizer reserves terabytes of address space: no limit under it.
constexpr bool kSanitized = vellumar::kAddressSanitized;

// Builds a PNG chunk. The data length comes first as four big-endian bytes, then the type and
// data, then a big-endian CRC-32 over the type and data only. Example: Chunk("IEND", "") gives
// four zero length bytes, "IEND" and its CRC.
std::string Chunk(const std::string& type, const std::string& data) {
    std::string out;
    for (int shift = 24; shift >= 0; shift -= 8) {
        out += static_cast<char>((data.size() >> shift) & 0xFF);
    }
    const std::string body = type + data;
    out += body;
    const uLong crc =
        crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()));
    for (int shift = 24; shift >= 0; shift -= 8) {
        out += static_cast<char>((crc >> shift) & 0xFF);
    }
    return out;
}

// A real 1 x 1 red PNG that carries the marker in a text chunk.
std::string CanaryPng() {
    // The scanline is a filter byte followed by the pixel's bytes. IDAT must hold it
    // zlib-compressed, so it is packed into a compressBound-sized buffer and cut to the size
    // compress reports.
    const std::string row("\0\xff\0\0", 4);
    std::string packed(compressBound(row.size()), '\0');
    uLongf size = packed.size();
    compress(reinterpret_cast<Bytef*>(packed.data()), &size,
             reinterpret_cast<const Bytef*>(row.data()), row.size());
    packed.resize(size);
    return std::string("\x89PNG\r\n\x1a\n", 8) +
           Chunk("IHDR", std::string("\0\0\0\1\0\0\0\1\x08\x02\0\0\0", 13)) +
           Chunk("tEXt", std::string("Comment\0", 8) + kCanaryPicture) + Chunk("IDAT", packed) +
           Chunk("IEND", "");
}

// The doctype goes between the XML declaration and the root element, the only place a DOCTYPE may
// stand. The svg and xlink prefixes are declared so that bodies can use svg:svg and xlink:href.
std::string Page(const std::string& head, const std::string& body,
                 const std::string& doctype = "") {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + doctype +
           "<html xmlns=\"http://www.w3.org/1999/xhtml\" "
           "xmlns:svg=\"http://www.w3.org/2000/svg\" "
           "xmlns:xlink=\"http://www.w3.org/1999/xlink\"><head><title>P</title>" +
           head + "</head><body><p>Words of the page.</p>" + body + "</body></html>";
}

// Nested entities that expand to about 10^9 bytes from a few hundred.
std::string LaughsDoctype(const std::string& root) {
    // Level a0 is 10 bytes and each later level names the one below ten times. So a1 is 100 bytes
    // and a8 is 10^9 bytes.
    std::string doctype = "<!DOCTYPE " + root + " [<!ENTITY a0 \"laughlaugh\">";
    for (int i = 1; i <= 8; ++i) {
        doctype += "<!ENTITY a" + std::to_string(i) + " \"";
        for (int k = 0; k < 10; ++k) {
            doctype += "&a" + std::to_string(i - 1) + ";";
        }
        doctype += "\">";
    }
    return doctype + "]>\n";
}

std::string HugePngUri() {
    // 60,000 x 60,000 pixels claimed by 33 bytes.
    std::string png("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\xea\x60\0\0\xea\x60\x08\x02\0\0\0\0\0\0\0",
                    33);
    // Wrapped as a data: URI, so the oversized header is reached only through the URI and never as
    // a file of the book.
    return MakeDataUri("image/png", png);
}

class HostileBooksTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Both files sit in the test folder, outside every book, and cases name them by absolute
        // path.
        std::ofstream(m_dir / "canary.txt") << kCanaryText;
        std::ofstream(m_dir / "canary.png", std::ios::binary) << CanaryPng();
        m_dir.MakeDir("calibre");
        // A script named ebook-convert that only appends its arguments to calibre-called. Finding
        // it first on PATH shows whether the converter ever ran calibre.
        std::ofstream(m_dir / "calibre/ebook-convert")
            << "#!/bin/sh\necho \"$@\" >> " << ShellQuote(m_dir / "calibre-called") << "\n";
        // Without the execute bit the shell could not run the script from PATH.
        Shell("chmod +x " + ShellQuote(m_dir / "calibre/ebook-convert"));
    }

    struct Run {
        int status;
        std::string lastLine;
        // The status is the shell's exit status, so a kill by timeout shows as a status other than
        // 1.
        std::string output;  // the LIT file, "" when none
    };

    Run Convert(const std::string& name, const std::vector<ZipItem>& items) {
        const std::string book = m_dir / (name + ".epub");
        EXPECT_TRUE(WriteZip(book, items));
        const std::string out = m_dir.MakeDir("out-" + name) + "/book.lit";
        const std::string err = m_dir / (name + ".err");
        // 1073741824 is 2^30 bytes, the 1 GB address-space cap. It is dropped under the sanitizer,
        // whose reserved space would exceed it.
        const std::string limit = kSanitized ? "" : "prlimit --as=1073741824 ";
        // The calibre folder is put before the inherited PATH so the script shadows any real
        // ebook-convert. The output goes to a fresh folder for each case, so an earlier case's
        // file is never read.
        const int status =
            Shell("PATH=" + ShellQuote(m_dir / "calibre") + ":\"$PATH\" VELLUMAR_ENGINE=auto " +
                  limit + "timeout -s KILL 20 " + VELLUMAR_CONVERTER_PROGRAM + " " +
                  ShellQuote(book) + " " + ShellQuote(out) + " >/dev/null 2>" + ShellQuote(err));
        std::string text = ReadFile(err);
        // Trailing newlines are removed first so that the last line is the converter's final
        // message and not an empty string.
        while (!text.empty() && text.back() == '\n') {
            text.pop_back();
        }
        // When there is no newline, rfind gives npos and npos + 1 wraps to 0, so the whole text is
        // kept. Example: "a\nb\n\n" is trimmed to "a\nb" and gives "b".
        return {status, text.substr(text.rfind('\n') + 1), ReadFile(out)};
    }

    // Every page of a LIT file, decoded into markup by our LIT tool.
    std::string DecodedPages(const std::string& name) {
        // This reads the LIT file that Convert wrote for the same name, so Convert must run first.
        const std::string lit = m_dir / ("out-" + name) + "/book.lit";
        const std::string list = m_dir / (name + ".list");
        Shell(std::string(VELLUMAR_LIT_TOOL) + " list " + ShellQuote(lit) + " >" +
              ShellQuote(list));
        std::istringstream entries(ReadFile(list));
        std::string line;
        std::string pages;
        while (std::getline(entries, line)) {
            const std::size_t at = line.find("/data/");
            // Only entries under "/data/" that end in "/content" hold page markup. The name passed
            // to dump starts at "/data/".
            if (at != std::string::npos && line.ends_with("/content")) {
                // One scratch file is reused and overwritten for each page; its text is appended
                // before the next dump.
                const std::string dump = m_dir / (name + ".page");
                Shell(std::string(VELLUMAR_LIT_TOOL) + " dump " + ShellQuote(lit) + " " +
                      ShellQuote(line.substr(at)) + " >" + ShellQuote(dump));
                pages += ReadFile(dump);
            }
        }
        return pages;
    }

    std::string Absolute(const std::string& name) const { return m_dir / name; }
    // True once the script has appended any line. The file is shared by every case of a test.
    bool CalibreCalled() const { return !ReadFile(m_dir / "calibre-called").empty(); }

    // One folder per test. Because calibre-called accumulates across cases, a single call anywhere
    // makes the checks of all later cases fail.
    TempDir m_dir{"epub-hostile"};
};

// A book our converter declines (a TIFF picture) and would hand to calibre,
// but for the one reference that leaves it.
std::vector<ZipItem> DeclinedBook(const std::string& head, const std::string& body,
                                  std::vector<ZipItem> extra = {}) {
    // The TIFF picture is what the converter itself declines; the body adds the hostile reference.
    extra.push_back({"OEBPS/page.xhtml", Page(head, "<img src=\"pic.tif\"/>" + body)});
    extra.push_back({"OEBPS/pic.tif", std::string("II*\0\x08\0\0\0", 8)});
    return MinimalEpub("", std::move(extra));
}

TEST_F(HostileBooksTest, BooksNamingFilesOutsideThemselvesAreNeverHandedOn) {
    const std::string png = Absolute("canary.png");
    const std::string txt = Absolute("canary.txt");
    // Eleven ".." segments climb past any root, and png already starts with '/', so the reference
    // ends on the canary's absolute path.
    const std::string climb = "../../../../../../../../../../.." + png;
    const std::string opfWithOutsideItem =
        R"(<?xml version="1.0"?><package xmlns="http://www.idpf.org/2007/opf" version="2.0">
  <metadata/><manifest><item id="p1" href="page.xhtml" media-type="application/xhtml+xml"/>
  <item id="x" href=")" +
        climb +
        R"(" media-type="image/png"/></manifest><spine><itemref idref="p1"/></spine></package>)";
    struct Case {
        std::string name;
        std::vector<ZipItem> items;
    };
    const std::vector<Case> cases = {
        {"img-absolute", DeclinedBook("", "<img src=\"" + png + "\"/>")},
        {"svg-file-url", DeclinedBook("",
                                      "<svg:svg width=\"9\" height=\"9\"><svg:rect width=\"2\" "
                                      "height=\"2\"/><svg:image xlink:href=\"file://" +
                                          png + "\"/></svg:svg>")},
        {"img-climbing", DeclinedBook("", "<img src=\"" + climb + "\"/>")},
        {"css-escaped-url", DeclinedBook("<link rel=\"stylesheet\" href=\"style.css\"/>", "",
                                         {{"OEBPS/style.css", "p { background: url(\"\\2f " +
                                                                  png.substr(1) + "\") }"}})},
        {"style-import", DeclinedBook("<style>@import \"" + txt + "\";</style>", "")},
        {"manifest-item-climbing",
         DeclinedBook("", "", {{"OEBPS/content.opf", opfWithOutsideItem}})},
        {"video-poster", DeclinedBook("", "<video poster=\"" + png + "\"/>")},
        {"srcset-candidate", DeclinedBook("", "<img srcset=\"a.png 1x, " + png + " 2x\"/>")},
        {"object-percent-climb",
         DeclinedBook("", "<object data=\"%2e%2e/%2e%2e/%2e%2e/%2e%2e/%2e%2e/%2e%2e/%2e%2e/%2e%2e" +
                              png + "\"/>")},
        {"link-file-url", DeclinedBook("", "<a href=\"file://" + txt + "\">x</a>")},
        {"external-entity",
         MinimalEpub("", {{"OEBPS/page.xhtml",
                           Page("", "<img src=\"pic.tif\"/>",
                                "<!DOCTYPE html [<!ENTITY e SYSTEM \"file://" + txt + "\">]>")},
                          {"OEBPS/pic.tif", std::string("II*\0\x08\0\0\0", 8)}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Run run = Convert(c.name, c.items);
        EXPECT_EQ(run.status, 1) << run.lastLine;
        EXPECT_NE(run.lastLine.find("not handed to calibre, because the book names something "
                                    "outside itself"),
                  std::string::npos)
            << run.lastLine;
        // Checked after each case, so the first book that reaches calibre is the one named by
        // SCOPED_TRACE.
        EXPECT_FALSE(CalibreCalled());
        EXPECT_TRUE(run.output.empty());
    }
    // The same declined book without such a reference does go to calibre.
    const Run control = Convert("declined-control", DeclinedBook("", ""));
    EXPECT_EQ(control.status, 0) << control.lastLine;
    EXPECT_TRUE(CalibreCalled());
}

TEST_F(HostileBooksTest, HostileBooksEndInTimeWithAReason) {
    std::vector<ZipItem> twice = MinimalEpub("<p>One.</p>");
    // A second entry under the name MinimalEpub already uses. The expected reason is the
    // duplicate, reported even though this page also names a canary.
    twice.push_back(
        {"OEBPS/page.xhtml", Page("", "<img src=\"" + Absolute("canary.png") + "\"/>")});
    std::string circles;
    // 200 circles, 20 units apart and each of radius 1500, all drawn through a blur with
    // stdDeviation 400 on a 4096-square canvas.
    for (int i = 0; i < 200; ++i) {
        circles += "<circle cx=\"" + std::to_string(i * 20) +
                   "\" cy=\"2000\" r=\"1500\" filter=\"url(#b)\"/>";
    }
    // The rootfile path is &a8;, so the container itself expands to 10^9 bytes before any page is
    // read.
    const std::string container =
        R"(<?xml version="1.0"?>)" + LaughsDoctype("container") +
        R"(<container version="1.0" xmlns="urn:oasis:names:tc:opendocument:xmlns:container">
  <rootfiles><rootfile full-path="&a8;" media-type="application/oebps-package+xml"/></rootfiles>
</container>)";
    struct Case {
        std::string name;
        std::vector<ZipItem> items;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {"svg-data-picture-bomb",
         MinimalEpub("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"9\" height=\"9\"><rect "
                     "width=\"3\" height=\"3\"/><image href=\"" +
                     HugePngUri() + "\" width=\"9\" height=\"9\"/></svg>"),
         "60000 x 60000 pixels"},
        {"svg-blur",
         MinimalEpub("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4096\" "
                     "height=\"4096\"><filter id=\"b\" x=\"-2\" y=\"-2\" "
                     "width=\"5\" height=\"5\"><feGaussianBlur "
                     "stdDeviation=\"400\"/></filter>" +
                     circles + "</svg>"),
         "took longer than 5 s"},
        {"attribute-laughs",
         MinimalEpub("", {{"OEBPS/page.xhtml",
                           Page("", "<p title=\"&a8;\">x</p>", LaughsDoctype("html"))}}),
         "expand to far more"},
        {"container-laughs", MinimalEpub("", {{"META-INF/container.xml", container}}),
         "expand to far more"},
        {"duplicate-names", twice, "holds two files named OEBPS/page.xhtml"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Run run = Convert(c.name, c.items);
        EXPECT_EQ(run.status, 1) << run.lastLine;
        EXPECT_NE(run.lastLine.find(c.reason), std::string::npos) << run.lastLine;
        // A reason that quoted the expanded entity or the data URI would break this bound.
        EXPECT_LT(run.lastLine.size(), 1100U);
        EXPECT_FALSE(CalibreCalled());
        EXPECT_TRUE(run.output.empty());
    }
}

TEST_F(HostileBooksTest, ReferencesThatLeaveTheBookAreDroppedAndTheRestConverts) {
    const std::string png = Absolute("canary.png");
    // A 10,000-character id used both in the manifest and in the spine, so the page is still found
    // through it.
    const std::string longId(10000, 'i');
    const std::string opf =
        R"(<?xml version="1.0"?><package xmlns="http://www.idpf.org/2007/opf" version="2.0">
  <metadata xmlns:dc="http://purl.org/dc/elements/1.1/"><dc:title>Long</dc:title></metadata>
  <manifest><item id=")" +
        longId + R"(" href="page.xhtml" media-type="application/xhtml+xml"/></manifest>
  <spine><itemref idref=")" +
        longId + R"("/></spine></package>)";
    struct Case {
        std::string name;
        std::vector<ZipItem> items;
    };
    const std::vector<Case> cases = {
        {"img-absolute", MinimalEpub("<p>Text.</p><img src=\"" + png + "\"/>")},
        {"drawing-with-outside-picture",
         MinimalEpub("<p>Text.</p><svg xmlns=\"http://www.w3.org/2000/svg\" "
                     "xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"9\" height=\"9\"><rect "
                     "width=\"3\" height=\"3\"/><image xlink:href=\"" +
                     png + "\" width=\"9\" height=\"9\"/></svg>")},
        {"long-manifest-id", MinimalEpub("<p>Text.</p>", {{"OEBPS/content.opf", opf}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Run run = Convert(c.name, c.items);
        EXPECT_EQ(run.status, 0) << run.lastLine;
        // Checks the LIT file's first eight bytes against the "ITOLITLS" signature.
        EXPECT_TRUE(run.output.starts_with("ITOLITLS"));
        // Checked on the raw LIT file, so the picture's bytes must not be there even in packed
        // data.
        EXPECT_EQ(run.output.find(kCanaryPicture), std::string::npos);
        // The pages are decoded so that the canary's path can be searched in text and not in
        // compressed bytes.
        const std::string pages = DecodedPages(c.name);
        EXPECT_NE(pages.find("Text."), std::string::npos);
        EXPECT_EQ(pages.find(png), std::string::npos);  // not even the name
        // Under the auto engine these books must be converted here, with calibre never run.
        EXPECT_FALSE(CalibreCalled());
    }
}

}  // namespace
}  // namespace vellumar::epub::test
