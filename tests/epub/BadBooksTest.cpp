// Books that are damaged, hostile or protected, through the real converter
// program: each ends with a non-zero exit, a last stderr line that says why,
// and nothing left in the output folder.
#include <gtest/gtest.h>

#include <dirent.h>

#include <fstream>

#include "ZipWriter.h"
#include "tests/support/TempDir.h"

namespace vellumar::epub::test {
namespace {

using vellumar::test::ReadFile;
using vellumar::test::Shell;
using vellumar::test::ShellQuote;
using vellumar::test::TempDir;

// A folder that cannot be opened gives an empty list, the same as an empty folder.
std::vector<std::string> FilesIn(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") {
                names.push_back(name);
            }
        }
        ::closedir(dir);
    }
    return names;
}

// If no newline is left, rfind returns npos and npos + 1 wraps to 0, so the whole text is
// returned. For example, "a\nb\n\n" gives "b".
std::string LastLine(const std::string& text) {
    std::string trimmed = text;
    while (!trimmed.empty() && trimmed.back() == '\n') {
        trimmed.pop_back();
    }
    return trimmed.substr(trimmed.rfind('\n') + 1);
}

// Each level adds "<div>" and "</div>", 5 + 6 = 11 bytes, which sets the reserve. The test's
// 100000 levels exceed the 200-level limit many times over.
std::string DeepPage(int levels) {
    std::string body;
    body.reserve(static_cast<std::size_t>(levels) * 11 + 16);
    for (int i = 0; i < levels; ++i) {
        body += "<div>";
    }
    body += "deep";
    for (int i = 0; i < levels; ++i) {
        body += "</div>";
    }
    return body;
}

// `count` rules, each a selector of its own.
std::string ManyRules(int count) {
    std::string css;
    for (int i = 0; i < count; ++i) {
        css += ".c" + std::to_string(i) + " { display: block }\n";
    }
    return css;
}

// This encryption document names a cipher for the book's page, which marks the book as encrypted.
constexpr const char* kAesEncryption =
    R"(<encryption xmlns="urn:oasis:names:tc:opendocument:xmlns:container"
  xmlns:enc="http://www.w3.org/2001/04/xmlenc#">
  <enc:EncryptedData><enc:EncryptionMethod Algorithm="http://www.w3.org/2001/04/xmlenc#aes128-cbc"/>
    <enc:CipherData><enc:CipherReference URI="OEBPS/page.xhtml"/></enc:CipherData>
  </enc:EncryptedData>
</encryption>)";

TEST(BadBooksTest, EndWithAReasonAndNoOutput) {
    TempDir dir("epub-bad");
    const std::string good = dir / "good.epub";
    ASSERT_TRUE(WriteZip(good, MinimalEpub("<p>Fine.</p>")));
    const std::string goodBytes = ReadFile(good);

    struct Case {
        std::string name;
        std::vector<ZipItem> items;  // empty: `raw` is the file
        std::string raw;
        std::string reason;  // part of the last stderr line
    };
    // The manifest points at gone.xhtml, which the ZIP never holds.
    const std::string missingPage =
        R"(<?xml version="1.0"?><package xmlns="http://www.idpf.org/2007/opf" version="2.0">
  <metadata/><manifest><item id="p1" href="gone.xhtml" media-type="application/xhtml+xml"/></manifest>
  <spine><itemref idref="p1"/></spine></package>)";
    // "truncated" keeps the first half of a valid book's bytes. "climbing-name" has an entry path
    // with two ".." steps, which the checks after the loop look for.
    const std::vector<Case> cases = {
        {"not-a-zip", {}, "This is a plain text file, not a book.\n", "not a ZIP archive"},
        {"truncated", {}, goodBytes.substr(0, goodBytes.size() / 2), "damaged"},
        {"no-container",
         {{"mimetype", "application/epub+zip"}, {"OEBPS/page.xhtml", "<html/>"}},
         "",
         "no META-INF/container.xml"},
        {"missing-page", MinimalEpub("", {{"OEBPS/content.opf", missingPage}}), "",
         "does not hold: OEBPS/gone.xhtml"},
        {"bad-opf", MinimalEpub("", {{"OEBPS/content.opf", "<package><unclosed>"}}), "",
         "not well-formed"},
        {"deep", MinimalEpub(DeepPage(100000)), "", "nests elements more than 200 deep"},
        {"zip-bomb", MinimalEpub("", {{"OEBPS/page.xhtml", "", 1ULL << 30}}), "", "zip bomb"},
        {"climbing-name", MinimalEpub("<p>x</p>", {{"../../escaped.txt", "gotcha"}}), "",
         "leaves the book"},
        {"encrypted", MinimalEpub("<p>x</p>", {{"META-INF/encryption.xml", kAesEncryption}}), "",
         "encrypted"},
        {"style-rules",
         MinimalEpub("", {{"OEBPS/page.xhtml", "<html><head><style>" + ManyRules(100'001) +
                                                   "</style></head><body><p>x</p></body></html>"}}),
         "", "stylesheets hold more than 100000 rules"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string book = dir / (c.name + ".epub");
        // Raw cases are written byte for byte, not as a ZIP.
        if (c.items.empty()) {
            std::ofstream(book, std::ios::binary) << c.raw;
        } else {
            ASSERT_TRUE(WriteZip(book, c.items));
        }
        // Each case gets its own output folder, so the emptiness check sees only that run's
        // leftovers.
        const std::string out = dir.MakeDir("out-" + c.name);
        const std::string err = dir / (c.name + ".err");
        // "--engine native" keeps the program from handing the book on, so the native reason is
        // the last stderr line. Stdout is discarded.
        const int status =
            Shell(std::string(VELLUMAR_CONVERTER_PROGRAM) + " --engine native " + ShellQuote(book) +
                  " " + ShellQuote(out + "/book.lit") + " >/dev/null 2>" + ShellQuote(err));
        const std::string last = LastLine(ReadFile(err));
        // Exit code 1 marks a book that failed; usage mistakes use 2, as the next test checks.
        EXPECT_EQ(status, 1) << last;
        EXPECT_NE(last.find(c.reason), std::string::npos) << last;
        EXPECT_TRUE(last.starts_with("ebook-convert: ")) << last;
        EXPECT_TRUE(FilesIn(out).empty());
    }
    // Nothing was written next to the books either (the climbing name above
    // would have landed here).
    EXPECT_EQ(ReadFile(dir / "escaped.txt"), "");
    // The temporary folder's parent is checked too, since the name climbs more than one level.
    EXPECT_EQ(ReadFile(dir.Path() + "/../escaped.txt"), "");

    // And the good book converts.
    const std::string out = dir.MakeDir("out-good");
    // The good book converting shows the failures above came from the books and not from the
    // setup.
    EXPECT_EQ(Shell(std::string(VELLUMAR_CONVERTER_PROGRAM) + " --engine native " +
                    ShellQuote(good) + " " + ShellQuote(out + "/book.lit") + " >/dev/null"),
              0);
    // Exactly one file remains, so no temporary file is left beside the result.
    EXPECT_EQ(FilesIn(out), std::vector<std::string>{"book.lit"});
}

TEST(BadBooksTest, UsageMistakesExitWithTwo) {
    // Covered: no arguments, a single path, and an unknown engine name.
    for (const char* arguments : {"", "only-one.epub", "a.epub b.lit --engine fast"}) {
        SCOPED_TRACE(arguments);
        EXPECT_EQ(
            Shell(std::string(VELLUMAR_CONVERTER_PROGRAM) + " " + arguments + " >/dev/null 2>&1"),
            2);
    }
    // Through the pipe the exit status is grep's, which is 0 only when the version text names the
    // program.
    EXPECT_EQ(Shell(std::string(VELLUMAR_CONVERTER_PROGRAM) + " --version | grep -q Vellumar"), 0);
}

}  // namespace
}  // namespace vellumar::epub::test
