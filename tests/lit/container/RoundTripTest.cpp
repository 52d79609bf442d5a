// Books written by LitWriter read back entry by entry with LitReader and
// with vellumar-lit: the layout, the sealing and every byte of every item.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "LitFiles.h"
#include "TestBooks.h"
#include "book/ManifestIds.h"
#include "lit/Format.h"
#include "lit/Manifest.h"
#include "lit/lzx/Lzx.h"
#include "lit/markup/ContentsPage.h"
#include "lit/markup/MetadataEncoder.h"
#include "lit/markup/PageEncoder.h"
#include "lit/markup/TokenDecoder.h"
#include "tests/support/TempDir.h"

namespace vellumar::lit::test {

namespace {

// Converts text to Bytes byte for byte, so CSS and fixed strings can be compared with what the
// reader returns. The tests write books through WriteFixed, reopen the bytes with OpenBytes, and
// check directory names, section sizes, reset tables and header fields. ExpectItemsReadBack is the
// shared check: it re-encodes a copy of the book and requires every page part, stylesheet, image,
// the metadata and the manifest to match the file. LitToolTest writes one book with a large page
// to a temporary file in SetUp, and each tool test runs vellumar-lit on that file through RunTool.
Bytes AsBytes(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

// Every item of the book (as written: with its contents page) is in the file
// exactly as the encoders make it.
void ExpectItemsReadBack(const book::Book& original, LitReader& reader) {
    // Copied because AddContentsPage changes the book, and the written file holds the contents
    // page, so the expected items must include it too.
    book::Book book = original;
    AddContentsPage(book);
    // Ids come from the book with the contents page added, so page ids and hrefs match the ones
    // the encoders used when writing.
    const book::ManifestIds ids = book::ManifestIds::FromBook(book);
    Bytes allContent;
    // Running total of page content sizes; the check after the loops requires section kCompressed
    // to be exactly this long, so it may hold nothing but page contents.
    std::uint64_t pageBytes = 0;
    for (const book::Page& page : book.pages) {
        SCOPED_TRACE(page.id);
        // EncodePage returns three buffers per page, and each must come back byte for byte under
        // the page's own directory.
        const EncodedPage encoded = EncodePage(page, ids);
        EXPECT_EQ(ReadOk(reader, "/data/" + page.id + "/content"), encoded.content);
        EXPECT_EQ(ReadOk(reader, "/data/" + page.id + "/ahc"), encoded.ahc);
        EXPECT_EQ(ReadOk(reader, "/data/" + page.id + "/aht"), encoded.aht);
        pageBytes += encoded.content.size();
    }
    for (const book::Stylesheet& sheet : book.stylesheets) {
        // Stylesheets are stored as their raw CSS text.
        EXPECT_EQ(ReadOk(reader, "/data/" + sheet.id), AsBytes(sheet.css));
    }
    for (const book::Image& image : book.images) {
        EXPECT_EQ(ReadOk(reader, "/data/" + image.id), image.bytes) << image.id;
    }
    // The metadata encoding takes the book GUID, so it only matches when the writer used
    // kFixedGuid too.
    EXPECT_EQ(ReadOk(reader, "/meta"), EncodeMetadata(book, ids, kFixedGuid));
    auto section1 = reader.Section(kCompressed);
    ASSERT_TRUE(section1);
    // If any page content were missing, or anything else were in the section, the sizes would
    // differ.
    EXPECT_EQ(section1.Value().size(), pageBytes);

    // The manifest lists every item once; page offsets follow the content sizes.
    auto manifest = ParseManifest(ReadOk(reader, "/manifest"));
    ASSERT_TRUE(manifest);
    const auto& parsed = manifest.Value();
    // Pages split between the linear and nonlinear groups, so only their sum must equal the page
    // count; in RichBook, "notes" is nonlinear.
    EXPECT_EQ(parsed.groups.linear.size() + parsed.groups.nonlinear.size(), book.pages.size());
    EXPECT_EQ(parsed.groups.stylesheets.size(), book.stylesheets.size());
    EXPECT_EQ(parsed.groups.images.size(), book.images.size());
    // Each offset is the sum of the content sizes of all earlier pages, linear group first. For
    // example, if the first two pages' contents were 100 and 60 bytes, the first three offsets
    // would be 0, 100 and 160.
    std::uint64_t expectedOffset = 0;
    std::size_t i = 0;
    for (const auto* group : {&parsed.groups.linear, &parsed.groups.nonlinear}) {
        for (const ManifestItem& item : *group) {
            EXPECT_EQ(parsed.offsets[i++], expectedOffset) << item.id;
            expectedOffset += ReadOk(reader, "/data/" + item.id + "/content").size();
            EXPECT_EQ(item.mediaType, "application/xhtml+xml");
            EXPECT_EQ(ids.hrefFor(item.id).value_or(""), item.href);
        }
    }
}

// The four section names must appear in this order, and the listed entries must all be present.
TEST(LitRoundTripTest, RichBookHasTheLayoutAndItemsOfALitFile) {
    const book::Book book = RichBook();
    LitReader reader = OpenBytes(WriteFixed(book));
    EXPECT_EQ(reader.Timestamp(), kFixedTime);
    EXPECT_EQ(reader.LanguageId(), 0x409u);
    EXPECT_EQ(reader.SectionNames(), (std::vector<std::string>{"Uncompressed", "MSCompressed",
                                                               "EbEncryptDS", "EbEncryptOnlyDS"}));
    // Names go into a set so the checks ignore directory order; entries not in the list below are
    // allowed.
    std::set<std::string> names;
    for (const DirectoryEntry& entry : reader.Entries()) {
        names.insert(entry.name);
    }
    // Both transform paths are built from the GUID constants, so the expected names follow any
    // change to them.
    const std::string lzx = "/Transform/" + std::string(kLzxGuid) + "/InstanceData/";
    const std::string des = "/Transform/" + std::string(kDesGuid) + "/InstanceData/";
    const std::vector<std::string> expected = {
        "/",
        "/data/",
        "/data/ch1/",
        "/manifest",
        "/pb1",
        "/pb2",
        "/pb3",
        "/meta",
        "/Version",
        "/DRMStorage/DRMSource",
        "/DRMStorage/DRMSealed",
        "/DRMStorage/ValidationStream",
        "::DataSpace/NameList",
        "::DataSpace/Storage/MSCompressed" + lzx + "ResetTable",
        "::DataSpace/Storage/EbEncryptDS" + des,
        "::DataSpace/Storage/EbEncryptOnlyDS/Content",
        "::Transform/" + std::string(kLzxGuid) + "/"};
    for (const std::string& name : expected) {
        EXPECT_TRUE(names.count(name)) << name;
    }
    // Page content goes into the compressed section, while the validation stream goes into the
    // sealed one.
    EXPECT_EQ(reader.Find("/data/ch1/content")->section, kCompressed);
    EXPECT_EQ(reader.Find("/DRMStorage/ValidationStream")->section, kSealed);

    // The book key has to be unsealed from the DRM entries before anything in the sealed section
    // is useful.
    auto key = reader.BookKey();
    ASSERT_TRUE(key);
    EXPECT_EQ(key.Value(), DesKey{});
    // Although its entry is in kSealed, the stream reads back as plain text.
    EXPECT_EQ(ReadOk(reader, "/DRMStorage/ValidationStream"), AsBytes("MSReader"));
    EXPECT_EQ(ReadOk(reader, "/Version"), (Bytes{8, 0, 1, 0}));
    ExpectItemsReadBack(book, reader);
}

// Section 1 at its edges: empty, within one LZX window, and across several windows.
TEST(LitRoundTripTest, SectionOneOverZeroOneAndManyWindows) {
    struct Case {
        const char* what;
        book::Book book;
        std::size_t minWindows;
    };
    const Case cases[] = {
        {"no pages", BookWithoutPages(), 0},
        {"one window", RichBook(), 1},
        {"many windows", BookWithLargePage(700 * 1024), 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LitReader reader = OpenBytes(WriteFixed(c.book));
        auto section1 = reader.Section(kCompressed);
        ASSERT_TRUE(section1);
        const std::size_t size = section1.Value().size();
        // Ceiling division by the window size of 1 << kLzxWindowBits bytes: a size of exactly one
        // window gives 1, and one byte more gives 2.
        const std::size_t windows = (size + (1u << kLzxWindowBits) - 1) >> kLzxWindowBits;
        EXPECT_GE(windows, c.minWindows);
        // One window of slack is allowed, because the contents page and the other pages add to the
        // large page's size.
        EXPECT_LE(windows, c.minWindows + 1);
        const Bytes table = ReadOk(reader, "::DataSpace/Storage/MSCompressed/Transform/" +
                                               std::string(kLzxGuid) + "/InstanceData/ResetTable");
        // An empty section gets an empty reset table rather than a header with zero frames.
        if (size == 0) {
            EXPECT_TRUE(table.empty());
        } else {
            // The reset table is a 40-byte header followed by one 8-byte entry per frame, which
            // the size check below confirms.
            ASSERT_GE(table.size(), 40u);
            EXPECT_EQ(GetU64(table, 16), size);
            // Frames are counted by rounding up: a section one byte longer than a whole number of
            // frames needs one more frame.
            const std::size_t frames = (size + kLzxFrameSize - 1) / kLzxFrameSize;
            EXPECT_EQ(GetU32(table, 4), frames);
            EXPECT_EQ(table.size(), 40 + 8 * frames);
        }
        // For the page-less book the page loops run zero times; the image and metadata checks
        // still apply.
        ExpectItemsReadBack(c.book, reader);
    }
}

// 400 images make the directory large enough that the writer must add an index chunk above its
// leaf chunks.
TEST(LitRoundTripTest, LargeDirectoryGetsAnIndexChunk) {
    const book::Book book = BookWithManyImages(400);
    const Bytes file = WriteFixed(book);
    // The index chunk's number in the header is the one after the last leaf.
    const std::uint64_t secondary = 40 + 5 * 16;
    // kNone in this field would mean the writer made no index chunk.
    EXPECT_NE(GetU64(file, secondary + 8), kNone);
    EXPECT_EQ(GetU64(file, secondary + 8), GetU64(file, secondary + 24) + 1);
    LitReader reader = OpenBytes(file);
    // Each image is its own entry, and pages and control entries come on top, so the count exceeds
    // the image count.
    EXPECT_GT(reader.Entries().size(), 400u);
    ExpectItemsReadBack(book, reader);
}

// The second argument to WriteFixed takes three values, and the file must come out byte-identical
// for each.
TEST(LitRoundTripTest, OutputDependsOnlyOnTheBookClockAndGuid) {
    const book::Book book = BookWithLargePage(300 * 1024);
    const Bytes once = WriteFixed(book, 1);
    EXPECT_EQ(WriteFixed(book, 2), once);
    EXPECT_EQ(WriteFixed(book, 4), once);
}

TEST(LitRoundTripTest, SaveLitFileReplacesTheTargetWhole) {
    TempDir dir("lit-write");
    // The target already exists, so the save has to replace it.
    const std::string path = dir.WriteFile("book.lit", "old content");
    WriteOptions options;
    options.timestamp = kFixedTime;
    options.bookGuid = kFixedGuid;
    const auto saved = SaveLitFile(RichBook(), path, options);
    ASSERT_TRUE(saved) << saved.Error().reason;
    const std::string written = ReadFile(path);
    const Bytes expected = WriteFixed(RichBook());
    // The whole file is compared, so any tail left over from "old content" would fail the test.
    EXPECT_EQ(written, std::string(expected.begin(), expected.end()));
    // Nothing is left beside it.
    int files = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.Path())) {
        (void)e;
        ++files;
    }
    EXPECT_EQ(files, 1);
    // The reason alone: the converter puts the file's name in front of it once.
    const auto missing = SaveLitFile(RichBook(), dir / "missing/book.lit", options);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.Error().reason, std::strerror(ENOENT));
}

// vellumar-lit on the books above.
class LitToolTest : public ::testing::Test {
  protected:
    // One book with a 200 KiB page is written once per test and shared by the list, dump and
    // exit-code cases.
    void SetUp() override {
        const Bytes bytes = WriteFixed(BookWithLargePage(200 * 1024));
        m_path = m_dir.Path() + "/book.lit";
        // The temporary stream closes at the end of the statement, so the file is complete before
        // any test runs.
        std::ofstream(m_path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
    }
    TempDir m_dir{"lit-tool-book"};
    std::string m_path;
};

// The expected listing is built from LitReader on the same file: each section as index, name and
// size, then each entry as section, offset, size and name.
TEST_F(LitToolTest, ListShowsEverySectionAndEntry) {
    std::string out, err;
    ASSERT_EQ(RunTool("list " + ShellQuote(m_path), out, err), 0) << err;
    LitReader reader = OpenBytes([&] {
        const std::string s = ReadFile(m_path);
        return Bytes(s.begin(), s.end());
    }());
    std::ostringstream expected;
    expected << "sections:\n";
    for (std::uint32_t i = 0; i < reader.SectionNames().size(); ++i) {
        expected << "  " << i << ' ' << reader.SectionNames()[i] << ' '
                 << reader.Section(i).Value().size() << '\n';
    }
    expected << "entries:\n";
    for (const DirectoryEntry& e : reader.Entries()) {
        expected << "  " << e.section << ' ' << e.offset << ' ' << e.size << ' ' << e.name << '\n';
    }
    EXPECT_EQ(out, expected.str());
    // Offset 0 is where the first page's content starts, because page offsets follow the content
    // sizes.
    EXPECT_NE(out.find(" 1 0 "), std::string::npos);  // a page's content in section 1
}

TEST_F(LitToolTest, DumpGivesRawItemsAndReadablePages) {
    std::string out, err;
    ASSERT_EQ(RunTool("dump " + ShellQuote(m_path) + " /data/deck", out, err), 0) << err;
    // "deck" in RichBook is TinyGif(2), so dumping a non-page item must print its raw bytes
    // unchanged.
    const Bytes gif = TinyGif(2);
    EXPECT_EQ(out, std::string(gif.begin(), gif.end()));

    ASSERT_EQ(RunTool("dump " + ShellQuote(m_path) + " /data/ch2/content", out, err), 0) << err;
    EXPECT_NE(out.find("Tides"), std::string::npos);
    // The page dump decodes the stored markup and turns the link back into its href, anchor
    // included.
    EXPECT_NE(out.find("chapter1.xhtml#top"), std::string::npos) << out;
    EXPECT_NE(out.find("<table"), std::string::npos);

    ASSERT_EQ(RunTool("dump " + ShellQuote(m_path) + " /data/log/content", out, err), 0) << err;
    EXPECT_NE(out.find("Entry 1:"), std::string::npos);
    // Finding both the first and a late paragraph shows the large page decoded across LZX windows,
    // not just the first one.
    EXPECT_NE(out.find("Entry 700:"), std::string::npos);

    ASSERT_EQ(RunTool("dump " + ShellQuote(m_path) + " /meta", out, err), 0) << err;
    // The metadata dump keeps non-ASCII text in the title and the author names intact.
    EXPECT_NE(out.find("Sailing Notes — Морские записки"), std::string::npos) << out;
    EXPECT_NE(out.find("Zoë Ørsted"), std::string::npos);
}

// Status 2 is for usage errors, which must mention "usage" on stderr. Status 1 is for a missing,
// non-LIT or truncated file, or an unknown entry, which must print exactly one line on stderr and
// nothing on stdout.
TEST_F(LitToolTest, ExitCodesForUsageAndBadFiles) {
    std::string out, err;
    const struct {
        std::string arguments;
        int status;
    } cases[] = {
        {"", 2},
        {"list", 2},
        {"frobnicate " + ShellQuote(m_path), 2},
        {"dump " + ShellQuote(m_path), 2},
        {"list " + ShellQuote(m_path) + " extra", 2},
        {"list " + ShellQuote(m_dir / "missing.lit"), 1},
        {"list " + ShellQuote(m_dir.WriteFile("text.lit", "just some text")), 1},
        {"dump " + ShellQuote(m_path) + " /no/such/entry", 1},
        {"list " + ShellQuote(m_dir.WriteFile("cut.lit", ReadFile(m_path).substr(0, 5000))), 1},
        {"dump " +
             ShellQuote(m_dir.WriteFile(
                 "cut2.lit", ReadFile(m_path).substr(0, ReadFile(m_path).size() - 2000))) +
             " /data/log/content",
         1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RunTool(c.arguments, out, err), c.status) << c.arguments;
        if (c.status == 1) {
            EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
            EXPECT_TRUE(out.empty());
        } else {
            EXPECT_NE(err.find("usage"), std::string::npos);
        }
    }
}

}  // namespace
}  // namespace vellumar::lit::test
