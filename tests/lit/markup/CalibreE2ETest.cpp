// Our token form held against calibre's: its writer encodes the same pages
// (byte for byte the same result expected), and its reader reads our /meta
// and contents page back.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QString>

#include "lit/markup/ContentsPage.h"
#include "lit/markup/MetadataEncoder.h"
#include "lit/markup/PageBreakTables.h"
#include "lit/markup/PageEncoder.h"
#include "tests/lit/markup/MarkupTestSupport.h"
#include "tests/support/TempDir.h"

namespace vellumar::lit {
namespace {

using namespace vellumar::lit::test;

// Converts a UTF-8 std::string; QString::fromStdString decodes it as UTF-8, so the non-ASCII
// sample text survives the trip to JSON.
QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

// Serializes a node tree into the JSON handed to calibre_rebinary.py. A text node carries only
// "text". An element node carries its name, its attributes, its four style flags and its children,
// with children handled recursively.
QJsonObject NodeJson(const book::Node& n) {
    QJsonObject o;
    if (n.kind == book::Node::Kind::Text) {
        o["text"] = Q(n.text);
        return o;
    }
    o["name"] = Q(n.name);
    QJsonArray attributes;
    for (const book::Attribute& a : n.attributes) {
        // Attributes go out as [name, value] pairs in an array rather than as object keys, so
        // their order is preserved.
        attributes.append(QJsonArray{Q(a.name), Q(a.value)});
    }
    o["attributes"] = attributes;
    o["style"] = QJsonObject{{"block", n.style.block},
                             {"pageBreakBefore", n.style.pageBreakBefore},
                             {"pageBreakAfter", n.style.pageBreakAfter},
                             {"preserveSpace", n.style.preserveSpace}};
    QJsonArray children;
    for (const book::Node& c : n.children) {
        children.append(NodeJson(c));
    }
    o["children"] = children;
    return o;
}

// The fixture finds calibre-debug and owns a temporary directory. The JSON and binary files
// written for the calibre scripts go into that directory.
class CalibreE2E : public ::testing::Test {
  protected:
    void SetUp() override {
        // findExecutable searches PATH and returns an empty string when nothing is found.
        m_calibre = QStandardPaths::findExecutable("calibre-debug");
        // calibre is the reference these tests compare against; without it
        // they would prove nothing, so its absence is a failure.
        ASSERT_FALSE(m_calibre.isEmpty())
            << "calibre-debug not found on PATH (scripts/deps.sh installs it)";
    }

    // Runs a script from the source tree under calibre-debug and waits up to 180000 ms (three
    // minutes). A timeout or a nonzero exit is recorded as a failure, but stdout is still
    // returned, so callers parse it and ASSERT that the resulting object is not empty.
    QByteArray Run(const char* script, const QStringList& args) {
        QProcess p;
        p.start(m_calibre,
                QStringList{QString(VELLUMAR_SOURCE_DIR "/tests/lit/markup/") + script} + args);
        EXPECT_TRUE(p.waitForFinished(180000));
        const QByteArray out = p.readAllStandardOutput();
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        return out;
    }

    // The QFile closes and flushes when f goes out of scope at return, so the file is complete
    // before Run hands its path to a script.
    std::string Write(const std::string& name, const QByteArray& data) {
        const std::string path = m_dir / name;
        QFile f(Q(path));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
        return path;
    }

    // byId chooses the direction: id → href for calibre_read.py and href → id for
    // calibre_rebinary.py. Pages come first, then stylesheets, then images; QJsonObject::insert
    // replaces an existing key, so a repeated key keeps its last value.
    static QJsonObject ManifestJson(const book::Book& book, bool byId) {
        QJsonObject o;
        const auto add = [&](const std::string& id, const std::string& href) {
            // The conditional is used only for the insert it performs; both branches have the same
            // type.
            byId ? o.insert(Q(id), Q(href)) : o.insert(Q(href), Q(id));
        };
        for (const book::Page& p : book.pages) {
            add(p.id, p.href);
        }
        for (const book::Stylesheet& s : book.stylesheets) {
            add(s.id, s.href);
        }
        for (const book::Image& i : book.images) {
            add(i.id, i.href);
        }
        return o;
    }

    QString m_calibre;
    vellumar::test::TempDir m_dir{"vellumar-markup-e2e"};
};

// Produces lowercase hex, two characters per byte, matching the strings the scripts return, so a
// whole page compares as one string.
std::string Hex(const std::vector<std::uint8_t>& bytes) {
    return QByteArray(reinterpret_cast<const char*>(bytes.data()),
                      static_cast<qsizetype>(bytes.size()))
        .toHex()
        .toStdString();
}

// Where two hex strings part, with some context, to make a failure readable.
std::string FirstDifference(const std::string& ours, const std::string& theirs) {
    // i counts hex characters, which is why the reported byte is i / 2.
    std::size_t i = 0;
    while (i < ours.size() && i < theirs.size() && ours[i] == theirs[i]) {
        ++i;
    }
    // The context starts up to 40 hex characters (20 bytes) before the split and shows 120
    // characters. For example, a split at character 85 reports byte 42 and shows characters 45 to
    // 164; substr clamps the count at the end, and from never passes either size.
    const std::size_t from = i > 40 ? i - 40 : 0;
    return "byte " + std::to_string(i / 2) + "\nours:   " + ours.substr(from, 120) +
           "\ntheirs: " + theirs.substr(from, 120);
}

// The sample packs in edge cases of the token form: non-ASCII metadata and text, right-to-left and
// CJK scripts, characters beyond the BMP, an empty sort name, whitespace runs inside and between
// blocks, preserved whitespace, page breaks before and after, several kinds of link, an image path
// with a space, unknown elements and attributes, and a non-linear page.
book::Book SampleBook() {
    book::Book book;
    book.metadata.title = "Kaffeehaus – 喫茶店";
    book.metadata.authors = {"Zoë Łukasiewicz", "محمد"};
    // The second author has an empty sort name, and CalibreReadsOurMetadata expects it back as "".
    book.metadata.authorSortNames = {"Łukasiewicz, Zoë", ""};
    book.metadata.subjects = {"Kaffee", "Städte"};
    book.metadata.rights = "Alle Rechte vorbehalten.";
    book.metadata.otherIdentifiers = {{"ISBN", "9783000000000"}};
    book.metadata.language = "de";
    book.metadata.identifier = "urn:uuid:5e1b2c3d-0000-4000-8000-123456789abc";
    // This refers to the "cover" image pushed below; the reader test expects a guide entry
    // pointing at images/cover.png.
    book.metadata.coverImageId = "cover";
    book.stylesheets.push_back({"css", "styles/main.css", "p{}"});
    book.images.push_back({"cover", "images/cover.png", "image/png", {}});
    // This href holds a literal space, which the reader test expects back as images/a%20b.png,
    // while the page's img already refers to it in escaped form.
    book.images.push_back({"pic", "images/a b.png", "image/png", {}});

    book::Node title = Block("title", {}, {Text("Erstes Kapitel")});
    book::Node head = Block(
        "head", {},
        {Text("\n  "), title, Text("\n  "),
         Block("meta", {{"http-equiv", "Content-Type"}, {"content", "text/html; charset=utf-8"}}),
         Text("\n  "),
         Block("link",
               {{"rel", "stylesheet"}, {"type", "text/css"}, {"href", "../styles/main.css"}}),
         Text("\n")});
    // The doubled space and trailing newline test how ASCII whitespace collapses in a block.
    book::Node h1 = Block("h1", {{"id", "top"}, {"class", "chapter"}}, {Text("Erstes  Kapitel\n")});
    h1.style.pageBreakBefore = true;
    book::Node pre = Block(
        "pre", {}, {Text("  line 1\n    line 2  \n"), Inline("b", {}, {Text(" x ")}), Text("\n")});
    // pre keeps its leading spaces and the spaces around " x " inside b only if preserveSpace
    // holds.
    pre.style.preserveSpace = true;
    // pre breaks after itself, and the next paragraph breaks before, so two breaks fall next to
    // each other.
    pre.style.pageBreakAfter = true;
    book::Node after = Block("p", {{"id", "after"}}, {Text("Nach dem Umbruch")});
    after.style.pageBreakBefore = true;
    book::Node body = Block(
        "body", {{"class", "calibre"}},
        {Text("\n"), h1, Text("\n"),
         Block(
             "p", {{"class", "text"}, {"style", "text-indent: 1em"}},
             {Text("Text mit  \t Leerraum, "), Inline("em", {}, {Text("betont")}), Text(" und "),
              Inline("a", {{"href", "chapter2.xhtml#sec%201"}}, {Text("Link")}), Text(", "),
              Inline("a", {{"href", "#top"}}, {Text("oben")}), Text(", "),
              Inline("a", {{"href", "http://example.com/a b?x=1&y=2"}}, {Text("Netz")}), Text(", "),
              Inline("a", {{"href", "mailto:me@example.com"}}, {Text("Post")}), Text(". "),
              Inline("img", {{"src", "../images/a%20b.png"}, {"alt", "Bild"}, {"width", "120"}}),
              Text("  ")}),
         Text("\n"),
         Block("ul", {},
               {Text("\n "), Block("li", {}, {Text("eins")}), Text("\n "),
                Block("li", {}, {Text("zwei")}), Text("\n")}),
         Block("table", {{"border", "0"}, {"cellpadding", "-1"}},
               {Block("tr", {},
                      {Block("td", {{"colspan", "2"}, {"rowspan", "007"}}, {Text("Zelle")})})}),
         Block("p", {{"dir", "rtl"}, {"lang", "ar"}},
               {Text("مرحبا بالعالم "), Inline("span", {}, {Text("שלום")})}),
         Block("p", {{"lang", "ja"}}, {Text("日本語の文章です。\n次の行。")}),
         // no-break and other Unicode spaces count as white space between
         // blocks, but only ASCII runs collapse
         Text("\u00a0\u3000"),
         Block("p", {}, {Text("a\u00a0 \u2028  b"), Inline("br"), Text("\u2003")}), Text(" "), pre,
         after,
         Block("div", {{"xml:space", "preserve"}},
               {Text("  bewahrt  "), Inline("span", {}, {Text(" a ")}), Text("  ")}),
         Block("aside", {{"data-note", "1"}, {"ms--hidden", "true"}}, {Text("Eigenes Element")}),
         Inline("my-tag", {{"my-attr", "42"}}),
         Block("p", {}, {Inline("a", {{"name", "ende"}}), Text("Ende ☕ 😀")}), Text("\n")});
    book::Page p1;
    p1.id = "ch1";
    p1.href = "text/chapter1.xhtml";
    p1.root = Block("html", {{"xml:lang", "de"}}, {Text("\n"), head, Text("\n"), body, Text("\n")});
    book.pages.push_back(p1);
    book.pages.push_back(
        MakePage("ch2", "text/chapter2.xhtml", {Block("h2", {{"id", "sec 1"}}, {Text("Zwei")})}));
    book::Page notes =
        MakePage("notes", "text/notes.xhtml", {Block("p", {}, {Text("Anmerkungen")})});
    // Being non-linear, notes stays in the manifest but is missing from the spine the reader test
    // expects, which holds only ch1 and ch2.
    notes.linear = false;
    book.pages.push_back(notes);
    // The second entry's fragment holds a raw space; both reader tests expect it as #sec%201.
    book.toc = {
        {"Erstes Kapitel", "text/chapter1.xhtml", {{"Oben", "text/chapter1.xhtml#top", {}}}},
        {"Zweites Kapitel", "text/chapter2.xhtml#sec 1", {}}};
    book.guide = {{"text", "Start", "text/chapter1.xhtml"}};
    return book;
}

TEST_F(CalibreE2E, PagesEncodeAsCalibreEncodesThem) {
    book::Book book = SampleBook();
    // AddContentsPage appends a page (the later test takes it from pages.back()), so the loop
    // below encodes it too.
    ASSERT_TRUE(AddContentsPage(book));
    // ids are built only after the contents page exists, so that page also has an id.
    const book::ManifestIds ids = book::ManifestIds::FromBook(book);
    for (const book::Page& page : book.pages) {
        // Each failure is tagged with the page's href.
        SCOPED_TRACE(page.href);
        const QJsonObject input{{"href", Q(page.href)},
                                {"manifest", ManifestJson(book, false)},
                                {"root", NodeJson(page.root)}};
        const std::string path = Write(page.id + ".json", QJsonDocument(input).toJson());
        const QJsonObject theirs =
            QJsonDocument::fromJson(Run("calibre_rebinary.py", {Q(path)})).object();
        // An empty object means the script printed nothing that parses as a JSON object; this
        // stops before any comparison.
        ASSERT_FALSE(theirs.isEmpty());

        const EncodedPage ours = EncodePage(page, ids);
        const std::string ourContent = Hex(ours.content);
        const std::string theirContent = theirs["content"].toString().toStdString();
        // On a mismatch, the message shows where the two hex strings first part.
        EXPECT_EQ(ourContent, theirContent) << FirstDifference(ourContent, theirContent);
        EXPECT_EQ(Hex(ours.ahc), theirs["ahc"].toString().toStdString());
        EXPECT_EQ(Hex(ours.aht), theirs["aht"].toString().toStdString());
        std::vector<PageBreak> theirBreaks;
        // Each break from the script is [offset, [parent, ...]], read back into the same PageBreak
        // form our encoder fills.
        for (const QJsonValue& b : theirs["breaks"].toArray()) {
            PageBreak pb;
            pb.offset = static_cast<std::uint32_t>(b.toArray()[0].toInt());
            for (const QJsonValue& parent : b.toArray()[1].toArray()) {
                pb.parents.push_back(static_cast<std::uint32_t>(parent.toInt()));
            }
            theirBreaks.push_back(pb);
        }
        EXPECT_EQ(ours.pageBreaks, theirBreaks);
    }
}

TEST_F(CalibreE2E, CalibreReadsOurMetadata) {
    book::Book book = SampleBook();
    ASSERT_TRUE(AddContentsPage(book));
    const book::ManifestIds ids = book::ManifestIds::FromBook(book);
    // The metadata is written as raw bytes, and the manifest goes out id → href, so the script can
    // resolve our ids.
    const std::vector<std::uint8_t> meta = EncodeMetadata(book, ids, NewBookGuid());
    const std::string metaPath =
        Write("meta.bin", QByteArray(reinterpret_cast<const char*>(meta.data()),
                                     static_cast<qsizetype>(meta.size())));
    const std::string manifestPath =
        Write("manifest.json", QJsonDocument(ManifestJson(book, true)).toJson());
    const QJsonObject r =
        QJsonDocument::fromJson(Run("calibre_read.py", {"meta", Q(metaPath), Q(manifestPath)}))
            .object();
    ASSERT_FALSE(r.isEmpty());

    EXPECT_EQ(r["title"].toString(), Q(book.metadata.title));
    EXPECT_EQ(r["creators"].toArray(), (QJsonArray{Q("Zoë Łukasiewicz"), Q("محمد")}));
    EXPECT_EQ(r["sort_names"].toArray(), (QJsonArray{Q("Łukasiewicz, Zoë"), Q("")}));
    EXPECT_EQ(r["subjects"].toArray(), (QJsonArray{Q("Kaffee"), Q("Städte")}));
    EXPECT_EQ(r["rights"].toString(), Q("Alle Rechte vorbehalten."));
    EXPECT_EQ(r["identifiers"].toArray(),
              (QJsonArray{QJsonArray{"uuid", Q(book.metadata.identifier)},
                          QJsonArray{"ISBN", "9783000000000"}}));
    EXPECT_EQ(r["language"].toString(), "de");
    EXPECT_EQ(r["identifier"].toString(), Q(book.metadata.identifier));
    EXPECT_EQ(r["unique_identifier"].toString(), "uid");
    EXPECT_EQ(r["spine"].toArray(), (QJsonArray{"ch1", "ch2"}));
    const QJsonArray items = r["items"].toArray();
    // Seven items: the four pages (ch1, ch2, notes, contents), then the stylesheet, then the two
    // images; this is why contents sits at 3 and pic at 6.
    ASSERT_EQ(items.size(), 7);
    EXPECT_EQ(items[0].toArray(),
              (QJsonArray{"ch1", "text/chapter1.xhtml", "text/x-oeb1-document"}));
    EXPECT_EQ(items[3].toArray(),
              (QJsonArray{"contents", "contents.xhtml", "text/x-oeb1-document"}));
    EXPECT_EQ(items[6].toArray(), (QJsonArray{"pic", "images/a%20b.png", "image/png"}));
    // The table of contents comes back flattened depth first: a chapter, then its child, then the
    // next chapter.
    EXPECT_EQ(r["sites"].toArray(),
              (QJsonArray{QJsonArray{"Erstes Kapitel", "text/chapter1.xhtml"},
                          QJsonArray{"Oben", "text/chapter1.xhtml#top"},
                          QJsonArray{"Zweites Kapitel", "text/chapter2.xhtml#sec%201"}}));
    const QJsonArray guide = r["guide"].toArray();
    // book.guide starts with one entry, so the other five are added by AddContentsPage or the
    // metadata encoder; two of them are checked by position.
    ASSERT_EQ(guide.size(), 6);
    EXPECT_EQ(guide[1].toArray(), (QJsonArray{"toc", "contents.xhtml", "Inhaltsverzeichnis"}));
    EXPECT_EQ(guide[2].toArray(), (QJsonArray{"other.ms-coverimage-standard", "images/cover.png",
                                              "Standard cover image"}));
}

TEST_F(CalibreE2E, CalibreFindsTheContentsInOurContentsPage) {
    book::Book book = SampleBook();
    ASSERT_TRUE(AddContentsPage(book));
    // AddContentsPage appends the contents page last.
    const book::Page& contents = book.pages.back();
    const book::ManifestIds ids = book::ManifestIds::FromBook(book);
    const std::vector<std::uint8_t> bytes = EncodePage(contents, ids).content;
    const std::string pagePath =
        Write("contents.bin", QByteArray(reinterpret_cast<const char*>(bytes.data()),
                                         static_cast<qsizetype>(bytes.size())));
    const std::string manifestPath =
        Write("manifest.json", QJsonDocument(ManifestJson(book, true)).toJson());
    const QJsonObject r =
        QJsonDocument::fromJson(
            Run("calibre_read.py", {"page", Q(pagePath), Q(manifestPath), Q(contents.href)}))
            .object();
    ASSERT_FALSE(r.isEmpty());
    EXPECT_EQ(r["title"].toString(), "Inhaltsverzeichnis");
    EXPECT_EQ(r["links"].toArray(),
              (QJsonArray{QJsonArray{"text/chapter1.xhtml", "Erstes Kapitel"},
                          QJsonArray{"text/chapter1.xhtml#top", "Oben"},
                          QJsonArray{"text/chapter2.xhtml#sec%201", "Zweites Kapitel"}}));
}

TEST_F(CalibreE2E, PageBreakTablesMatchCalibre) {
    // mixed linear and other pages, break counts that leave bytes unfinished
    std::vector<PlacedPage> spine;
    // Each page's contentOffset adds 1000 + 17 * i to the one before: 0, 1000, 2017, 3051, and so
    // on.
    std::uint32_t offset = 0;
    for (std::uint32_t i = 0; i < 7; ++i) {
        PlacedPage p;
        p.contentOffset = offset;
        // i % 3 != 1 leaves pages 1 and 4 non-linear.
        p.linear = i % 3 != 1;
        // Page i gets i breaks, so the counts run from 0 to 6.
        for (std::uint32_t b = 0; b < i; ++b) {
            // Break offsets are 40 * b + i; page 3, for example, breaks at 3, 43 and 83.
            PageBreak pb{40 * b + i, {}};
            // Each break has (b + i) % 4 parents, that is 0 to 3, at 0, 7 and 14.
            for (std::uint32_t depth = 0; depth < (b + i) % 4; ++depth) {
                pb.parents.push_back(depth * 7);
            }
            p.breaks.push_back(pb);
        }
        spine.push_back(p);
        offset += 1000 + 17 * i;
    }
    QJsonArray pages;
    for (const PlacedPage& p : spine) {
        QJsonArray breaks;
        for (const PageBreak& b : p.breaks) {
            QJsonArray parents;
            for (std::uint32_t parent : b.parents) {
                // The cast gives QJsonValue an exact 64-bit overload for the uint32 value, so no
                // value above the int range turns negative.
                parents.append(static_cast<qint64>(parent));
            }
            breaks.append(QJsonArray{static_cast<qint64>(b.offset), parents});
        }
        pages.append(QJsonObject{{"linear", p.linear},
                                 {"offset", static_cast<qint64>(p.contentOffset)},
                                 {"breaks", breaks}});
    }
    const std::string path = Write("breaks.json", QJsonDocument(pages).toJson());
    const QJsonObject theirs =
        QJsonDocument::fromJson(Run("calibre_page_breaks.py", {Q(path)})).object();
    ASSERT_FALSE(theirs.isEmpty());
    // Each of the three tables is compared with calibre's as hex.
    const PageBreakTables ours = BuildPageBreakTables(spine);
    EXPECT_EQ(Hex(ours.pb1), theirs["pb1"].toString().toStdString());
    EXPECT_EQ(Hex(ours.pb2), theirs["pb2"].toString().toStdString());
    EXPECT_EQ(Hex(ours.pb3), theirs["pb3"].toString().toStdString());
    // This rules out a pass where both sides produce an empty third table and agree trivially.
    EXPECT_FALSE(ours.pb3.empty());
}

}  // namespace
}  // namespace vellumar::lit
