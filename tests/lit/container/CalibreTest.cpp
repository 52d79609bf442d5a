// calibre reads what LitWriter writes: its reader checks the sealing and the
// layout, ebook-meta the metadata, and conversions to text and EPUB the
// pages, images, links and contents. A book also goes the other way (EPUB
// through calibre's own LIT writer) to compare the two files' layouts.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "EpubFile.h"
#include "LitFiles.h"
#include "TestBooks.h"
#include "tests/support/TempDir.h"

namespace vellumar::lit::test {

namespace {

// Squeezes each run of spaces, tabs, newlines and carriage returns into one space and drops
// whitespace at both ends, because a pending space is only written before a later character and
// never at the start. Example: "\n  tide \t table\n" becomes "tide table". Both the expected and
// the converted text go through it, so line wrapping in calibre's output does not matter.
std::string Collapsed(std::string_view text) {
    std::string out;
    bool space = false;
    for (char c : text) {
        if (c == ' ' || c == '\n' || c == '\t' || c == '\r') {
            space = !out.empty();
            continue;
        }
        if (space) {
            out += ' ';
            space = false;
        }
        out += c;
    }
    return out;
}

// Walks the tree depth first in document order and adds each text node's collapsed text.
// Whitespace-only nodes collapse to "" and are dropped. A "head" element and everything under it
// is skipped, so title text is never expected in the converted pages.
void CollectTexts(const book::Node& node, std::vector<std::string>& texts) {
    if (node.kind == book::Node::Kind::Text) {
        if (const std::string t = Collapsed(node.text); !t.empty()) {
            texts.push_back(t);
        }
        return;
    }
    if (node.name == "head") {
        return;
    }
    for (const book::Node& child : node.children) {
        CollectTexts(child, texts);
    }
}

// Runs sha1sum and keeps the first 40 characters, the hex digest, in a file in a fresh temp dir.
// Collapsed strips the trailing newline. The result is matched against the "image " lines of the
// EPUB report.
std::string Sha1Hex(const std::string& path) {
    TempDir dir("lit-sha");
    Shell("sha1sum " + ShellQuote(path) + " | cut -c1-40 >" + ShellQuote(dir / "sum"));
    return Collapsed(ReadFile(dir / "sum"));
}

class LitCalibreTest : public ::testing::Test {
  protected:
    std::string Write(const book::Book& book, const std::string& name) {
        // WriteFixed uses a fixed clock and guid, so one book always gives the same bytes. On a
        // write error it has already failed the test and returns no bytes, and an empty file is
        // written.
        const Bytes bytes = WriteFixed(book);
        const std::string path = m_dir / name;
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        return path;
    }
    // Runs a command; its stdout comes back, stderr is kept for messages.
    std::string Run(const std::string& command, int& status) {
        // Each call overwrites run.out and run.err, so run.err only ever holds the latest
        // command's messages.
        status = Shell(command + " >" + ShellQuote(m_dir / "run.out") + " 2>" +
                       ShellQuote(m_dir / "run.err"));
        return ReadFile(m_dir / "run.out");
    }
    std::string RunOk(const std::string& command) {
        int status = 0;
        std::string out = Run(command, status);
        // EXPECT rather than ASSERT: a failing command is reported with its stderr, and the test
        // goes on with whatever stdout it produced.
        EXPECT_EQ(status, 0) << command << "\n" << ReadFile(m_dir / "run.err");
        return out;
    }
    TempDir m_dir{"lit-calibre"};
};

// calibre refuses a book whose sealing does not unseal ("Unable to decrypt
// title key"), so every test here also proves the sealing; this one says so.
TEST_F(LitCalibreTest, SealingIsAccepted) {
    const std::string lit = Write(RichBook(), "sealed.lit");
    int status = 0;
    Run("ebook-meta " + ShellQuote(lit), status);
    EXPECT_EQ(status, 0) << ReadFile(m_dir / "run.err");
}

TEST_F(LitCalibreTest, MetadataComesBack) {
    const std::string lit = Write(RichBook(), "rich.lit");
    const std::string cover = m_dir / "cover.out";
    const std::string out =
        RunOk("ebook-meta " + ShellQuote(lit) + " --get-cover=" + ShellQuote(cover));
    // The cover guide entries lead calibre to the cover image.
    const Bytes gif = TinyGif(1);
    // The extracted cover must equal, byte for byte, the GIF that TinyGif(1) builds.
    EXPECT_EQ(ReadFile(cover), std::string(gif.begin(), gif.end()));
    // The title and author names include Cyrillic and accented letters, so a match also shows the
    // UTF-8 text survived. The author search covers both names and the " & " between them in one
    // string.
    EXPECT_NE(out.find("Sailing Notes — Морские записки"), std::string::npos) << out;
    EXPECT_NE(out.find("Ada Quill & Zoë Ørsted"), std::string::npos) << out;
    // calibre's LIT metadata reader looks for a lower-case dc:language and
    // so never shows the OPF 1 dc:Language; the language is checked in the
    // EPUB calibre converts the file to (EpubHasTheImagesLinksAndContents).
    EXPECT_TRUE(std::regex_search(out, std::regex("Publisher +: Harbour Press"))) << out;
}

TEST_F(LitCalibreTest, TextComesBackFromEveryPage) {
    // Two books: the rich one with its varied markup, and one whose page is requested at 600 *
    // 1024 = 614400 bytes, so text deep inside a big page is checked too.
    const struct {
        const char* name;
        book::Book book;
    } cases[] = {{"rich", RichBook()}, {"large", BookWithLargePage(600 * 1024)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string lit = Write(c.book, std::string(c.name) + ".lit");
        const std::string txt = m_dir / (std::string(c.name) + ".txt");
        RunOk("ebook-convert " + ShellQuote(lit) + " " + ShellQuote(txt));
        // ebook-convert picks plain text from the .txt extension. Each expected piece only has to
        // occur somewhere in the collapsed output; order is not checked.
        const std::string text = Collapsed(ReadFile(txt));
        std::size_t checked = 0;
        for (const book::Page& page : c.book.pages) {
            std::vector<std::string> texts;
            CollectTexts(page.root, texts);
            for (const std::string& t : texts) {
                ++checked;
                EXPECT_NE(text.find(t), std::string::npos) << page.id << ": " << t;
            }
        }
        // Guards against a pass with nothing checked, for example if CollectTexts found no text at
        // all.
        EXPECT_GT(checked, 10u);
    }
}

TEST_F(LitCalibreTest, EpubHasTheImagesLinksAndContents) {
    const book::Book book = RichBook();
    const std::string lit = Write(book, "rich.lit");
    const std::string epub = m_dir / "rich.epub";
    // epub_report.py prints one fact per line, each starting with a keyword. The loop below splits
    // them by the prefixes "image ", "language ", "toc " and "link ", using substr offsets equal
    // to those prefix lengths.
    RunOk("ebook-convert " + ShellQuote(lit) + " " + ShellQuote(epub));
    const std::string report =
        RunOk("python3 " +
              ShellQuote(std::string(VELLUMAR_SOURCE_DIR) + "/tests/lit/container/epub_report.py") +
              " " + ShellQuote(epub));

    std::set<std::string> images;
    std::vector<std::string> toc;
    std::vector<std::string> languages;
    std::map<std::string, std::string> links;  // text -> "ok"/"broken"
    std::istringstream lines(report);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.starts_with("image ")) {
            images.insert(line.substr(6));
        } else if (line.starts_with("language ")) {
            languages.push_back(line.substr(9));
        } else if (line.starts_with("toc ")) {
            toc.push_back(line.substr(4));
        } else if (line.starts_with("link ")) {
            // "link ok " is 8 characters long. Any other link line drops 12 characters, the length
            // of "link broken ". The key is the text up to " ->": "link ok Notes -> n.html" gives
            // links["Notes"] = "ok". A broken link stores its whole line, so the failure shows it.
            const bool ok = line.starts_with("link ok ");
            const std::string rest = line.substr(ok ? 8 : 12);
            links[rest.substr(0, rest.find(" ->"))] = ok ? "ok" : line;
        }
    }
    // Each image is written out and hashed the same way, so an image only passes if it came
    // through the conversion byte for byte.
    for (const book::Image& image : book.images) {
        const std::string path =
            m_dir.WriteFile(image.id + ".gif", std::string(image.bytes.begin(), image.bytes.end()));
        EXPECT_TRUE(images.count(Sha1Hex(path))) << image.id << "\n" << report;
    }
    for (const char* text : {"the tide table", "Back to chapter one", "Notes"}) {
        // links[text] inserts "" for a link the report never names, so a missing link fails as
        // well as a broken one.
        EXPECT_EQ(links[text], "ok") << text << "\n" << report;
    }
    const std::vector<std::string> expectedToc = {"Chapter One", "Chapter Two", "Tides"};
    EXPECT_EQ(toc, expectedToc) << report;
    EXPECT_EQ(languages, std::vector<std::string>{"en"}) << report;
}

TEST_F(LitCalibreTest, LargeDirectoryOpens) {
    const book::Book book = BookWithManyImages(400);
    const std::string lit = Write(book, "many.lit");
    const std::string epub = m_dir / "many.epub";
    RunOk("ebook-convert " + ShellQuote(lit) + " " + ShellQuote(epub));
    const std::string report =
        RunOk("python3 " +
              ShellQuote(std::string(VELLUMAR_SOURCE_DIR) + "/tests/lit/container/epub_report.py") +
              " " + ShellQuote(epub));
    std::size_t images = 0;
    // Counts every "image " anywhere in the report, restarting one past each match. Any other
    // occurrence of that text also counts, so the check is a lower bound.
    for (std::size_t at = report.find("image "); at != std::string::npos;
         at = report.find("image ", at + 1)) {
        ++images;
    }
    EXPECT_GE(images, 400u);
}

// Entry names and sections of `vellumar-lit list`, with the item ids in
// /data/<id>... replaced by "*" since the two writers name items differently.
std::set<std::string> Layout(const std::string& listing) {
    std::set<std::string> layout;
    // Everything before "entries:" is ignored. A listing without it gives an empty set, which the
    // layout test then fails on its size check.
    const std::size_t entries = listing.find("entries:");
    if (entries == std::string::npos) {
        return layout;
    }
    std::istringstream lines(listing.substr(entries));
    std::string line;
    std::getline(lines, line);
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string section, offset, size, name;
        // Each line gives section, offset, size and name. Offsets and sizes are dropped because
        // they differ between the two writers. A short line leaves the missing fields empty.
        fields >> section >> offset >> size >> name;
        if (name.starts_with("/data/") && name.size() > 6) {
            const std::size_t slash = name.find('/', 6);
            name = "/data/*" + (slash == std::string::npos ? "" : name.substr(slash));
        }
        layout.insert(section + " " + name);
    }
    return layout;
}

TEST_F(LitCalibreTest, LayoutMatchesCalibresLitWriter) {
    const book::Book book = RichBook();
    // The same book goes to calibre as an EPUB, and calibre's LIT writer produces the file to
    // compare with.
    const std::string epub = WriteEpub(book, m_dir.Path());
    ASSERT_FALSE(epub.empty());
    const std::string theirs = m_dir / "calibre.lit";
    RunOk("ebook-convert " + ShellQuote(epub) + " " + ShellQuote(theirs));
    const std::string ours = Write(book, "ours.lit");
    const std::string tool = std::string(VELLUMAR_PROGRAM_DIR) + "/vellumar-lit list ";
    const std::set<std::string> theirLayout = Layout(RunOk(tool + ShellQuote(theirs)));
    const std::set<std::string> ourLayout = Layout(RunOk(tool + ShellQuote(ours)));
    EXPECT_GT(theirLayout.size(), 20u);
    // Both differences are gathered as newline-separated lists, so a failure prints every entry
    // missing from either side.
    std::string onlyTheirs, onlyOurs;
    for (const std::string& entry : theirLayout) {
        if (!ourLayout.count(entry)) {
            onlyTheirs += entry + "\n";
        }
    }
    for (const std::string& entry : ourLayout) {
        if (!theirLayout.count(entry)) {
            onlyOurs += entry + "\n";
        }
    }
    EXPECT_EQ(onlyTheirs, "");
    EXPECT_EQ(onlyOurs, "");
}

// Our reader and vellumar-lit read calibre's files too: section 1 decodes
// window by window, images come out whole and pages read as markup.
TEST_F(LitCalibreTest, ReaderReadsCalibresLit) {
    // A page of 400 * 1024 bytes is requested, so section 1 must decode to more than that.
    const book::Book book = BookWithLargePage(400 * 1024);
    const std::string epub = WriteEpub(book, m_dir.Path());
    ASSERT_FALSE(epub.empty());
    const std::string theirs = m_dir / "calibre.lit";
    RunOk("ebook-convert " + ShellQuote(epub) + " " + ShellQuote(theirs));
    auto opened = LitReader::Open(theirs);
    ASSERT_TRUE(opened) << opened.Error().reason;
    LitReader& reader = opened.Value();
    auto section = reader.Section(1);
    ASSERT_TRUE(section) << section.Error().reason;
    EXPECT_GT(section.Value().size(), 400u * 1024);
    // For each image, reads every entry and keeps a /data/ entry whose bytes equal the image.
    // Entries that fail to read are passed over.
    for (const book::Image& image : book.images) {
        const DirectoryEntry* found = nullptr;
        for (const DirectoryEntry& e : reader.Entries()) {
            auto bytes = reader.ReadEntry(e);
            if (e.name.starts_with("/data/") && bytes.Ok() && bytes.Value() == image.bytes) {
                found = &e;
            }
        }
        EXPECT_NE(found, nullptr) << image.id;
    }
    const std::string listing =
        RunOk(std::string(VELLUMAR_PROGRAM_DIR) + "/vellumar-lit list " + ShellQuote(theirs));
    // Takes the first listing line ending in "/content". The name starts after the last space
    // before it, and at + 8 ends it just after "/content". Example: "... /data/abc/content\n"
    // gives "/data/abc/content".
    const std::size_t at = listing.find("/content\n");
    ASSERT_NE(at, std::string::npos);
    const std::size_t start = listing.rfind(' ', at) + 1;
    const std::string page = listing.substr(start, at + 8 - start);
    const std::string markup = RunOk(std::string(VELLUMAR_PROGRAM_DIR) + "/vellumar-lit dump " +
                                     ShellQuote(theirs) + " " + ShellQuote(page));
    EXPECT_NE(markup.find("</"), std::string::npos) << markup.substr(0, 500);
}

}  // namespace
}  // namespace vellumar::lit::test
