// The EPUB reader and the LIT writer together, as the converter runs them.
#include <gtest/gtest.h>

#include "Epub3Book.h"
#include "epub/EpubReader.h"
#include "lit/LitWriter.h"
#include "tests/support/TempDir.h"

namespace vellumar::epub::test {
namespace {

using vellumar::test::TempDir;

// Pages handed to the writer as they are read make the same file as the
// whole book written at the end: links to pages and pictures further on, to
// a picture the manifest does not list and to a stylesheet find the same
// items. The book keeps no page's tree.
TEST(ReaderTest, PagesWrittenAsTheyAreReadMakeTheSameFile) {
    TempDir dir("epub-streamed");
    std::vector<ZipItem> items = Epub3({{"OEBPS/images/unlisted.png", kPng}});
    for (ZipItem& item : items) {
        if (item.name == "OEBPS/cover.xhtml") {
            item.data.replace(item.data.find("</body>"), 0,
                              "<p><a href=\"text/notes.xhtml\">notes</a> <a "
                              "href=\"text/ch1.xhtml#s2\">on</a> <a "
                              "href=\"images/pic.png\">picture</a></p>");
        }
        if (item.name == "OEBPS/text/ch1.xhtml") {
            item.data.replace(item.data.find("</BODY>"), 0,
                              "<p><img src=\"../images/unlisted.png\" alt=\"\"/></p>");
        }
    }
    const std::string path = dir / "book.epub";
    ASSERT_TRUE(WriteZip(path, items));
    lit::WriteOptions options;
    options.timestamp = 1;
    options.bookGuid = "{0F3E2D1C-0000-4000-8000-000000000023}";

    auto whole = ReadEpub(path);
    ASSERT_TRUE(std::holds_alternative<book::Book>(whole));
    const auto wholeFile = lit::WriteLit(std::get<book::Book>(whole), options);
    ASSERT_TRUE(wholeFile);

    lit::LitWriter writer(options);
    std::vector<std::string> handed;
    auto streamed = ReadEpub(path, {}, [&](const book::Page& page, const book::ManifestIds& ids) {
        handed.push_back(page.id);
        writer.AddPage(page, ids);
    });
    ASSERT_TRUE(std::holds_alternative<book::Book>(streamed));
    book::Book& book = std::get<book::Book>(streamed);
    EXPECT_EQ(handed, (std::vector<std::string>{"cover", "ch1", "notes"}));
    ASSERT_EQ(book.pages.size(), 3U);
    for (const book::Page& page : book.pages) {
        EXPECT_TRUE(page.root.children.empty()) << page.id;
    }
    const auto streamedFile = writer.Finish(std::move(book));
    ASSERT_TRUE(streamedFile);
    EXPECT_TRUE(streamedFile.Value() == wholeFile.Value());
}

}  // namespace
}  // namespace vellumar::epub::test
