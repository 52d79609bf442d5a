// What the reader makes of an EPUB 3 book with the features real books use.
#include <gtest/gtest.h>

#include <map>

#include <algorithm>

#include "Epub3Book.h"
#include "ZipWriter.h"
#include "epub/EpubReader.h"
#include "tests/support/TempDir.h"

namespace vellumar::epub::test {
namespace {

using vellumar::test::TempDir;

// Depth-first, pre-order search that checks `node` itself before its children and returns the
// first element called `name`, or null if none matches. The pointer points into the book's tree
// and is valid only while that book lives.
const book::Node* Find(const book::Node& node, const std::string& name) {
    if (node.kind == book::Node::Kind::Element && node.name == name) {
        return &node;
    }
    for (const book::Node& child : node.children) {
        if (const book::Node* found = Find(child, name)) {
            return found;
        }
    }
    return nullptr;
}

// Visits every element in document order, a parent before its children. `visit` is passed by value
// into each recursive call, so a lambda must capture by reference for its results to add up, as
// every caller here does.
template <typename Visit>
void ForEachElement(const book::Node& node, Visit visit) {
    if (node.kind == book::Node::Kind::Element) {
        visit(node);
    }
    for (const book::Node& child : node.children) {
        ForEachElement(child, visit);
    }
}

// Joins every text node below `node` in document order and adds nothing between them. The tests
// can therefore see spaces that blocks gained or lost, as in the cell test below. A text node
// returns its own text and its children are not visited.
std::string Text(const book::Node& node) {
    if (node.kind == book::Node::Kind::Text) {
        return node.text;
    }
    std::string out;
    for (const book::Node& child : node.children) {
        out += Text(child);
    }
    return out;
}

// Every call writes to the same book.epub in `dir`, so each read replaces the archive of the one
// before. A failed write only marks the test as failed, and reading still goes ahead.
book::Book Read(const std::vector<ZipItem>& items, const TempDir& dir) {
    const std::string path = dir / "book.epub";
    EXPECT_TRUE(WriteZip(path, items));
    auto result = ReadEpub(path);
    if (auto* problem = std::get_if<Problem>(&result)) {
        // On a Problem, a default Book is returned so that the caller's ASSERT on the page count
        // stops the test instead of indexing into empty vectors.
        ADD_FAILURE() << problem->message;
        return {};
    }
    return std::get<book::Book>(result);
}

TEST(ReaderTest, Epub3BookWithItsUsualFeatures) {
    TempDir dir("epub-reader");
    const book::Book book = Read(Epub3(), dir);
    // ASSERT rather than EXPECT, because pages[0] to pages[2] are indexed below.
    ASSERT_EQ(book.pages.size(), 3U);

    // The title holds UTF-8 Greek text and is compared byte for byte.
    EXPECT_EQ(book.metadata.title, "Το Βιβλίο: A Subtitle");
    EXPECT_EQ(book.metadata.authors, std::vector<std::string>{"Ana Autora"});
    EXPECT_EQ(book.metadata.language, "el");
    EXPECT_EQ(book.metadata.identifier, "urn:uuid:abc");

    // Spine order, the non-linear notes, hrefs from the book's root.
    EXPECT_EQ(book.pages[0].href, "OEBPS/cover.xhtml");
    // The cover page is checked by its href and the chapter by its manifest id. Hrefs start at the
    // archive root, with the OEBPS/ folder included.
    EXPECT_EQ(book.pages[1].id, "ch1");
    EXPECT_TRUE(book.pages[1].linear);
    EXPECT_FALSE(book.pages[2].linear);

    // Contents from the navigation document, landmarks as the guide.
    ASSERT_EQ(book.toc.size(), 2U);
    EXPECT_EQ(book.toc[0].title, "Chapter One");
    // Navigation hrefs are resolved against the archive root in the same way as page hrefs, and a
    // child entry keeps its fragment.
    EXPECT_EQ(book.toc[0].href, "OEBPS/text/ch1.xhtml");
    ASSERT_EQ(book.toc[0].children.size(), 1U);
    EXPECT_EQ(book.toc[0].children[0].href, "OEBPS/text/ch1.xhtml#s2");
    EXPECT_EQ(book.toc[1].title, "Back");
    EXPECT_EQ(book.toc[1].children.at(0).title, "Notes");
    ASSERT_EQ(book.guide.size(), 2U);
    // The guide keeps the order of the landmarks: the text entry comes before the cover.
    EXPECT_EQ(book.guide[0].type, "text");
    EXPECT_EQ(book.guide[1].type, "cover");

    // Images that pages show and the cover; not the unused one.
    std::vector<std::string> images;
    // Joining href and media type into one string lets a single comparison check both fields and
    // the order of the images.
    for (const book::Image& image : book.images) {
        images.push_back(image.href + " " + image.mediaType);
    }
    EXPECT_EQ(images, (std::vector<std::string>{"OEBPS/images/cover.jpg image/jpeg",
                                                "OEBPS/images/pic.png image/png"}));
    EXPECT_EQ(book.metadata.coverImageId, "cov");
    // The SVG cover picture became an image.
    const book::Node* coverImage = Find(book.pages[0].root, "img");
    ASSERT_NE(coverImage, nullptr);
    EXPECT_EQ(coverImage->attributes.at(0).value, "images/cover.jpg");

    // The chapter went through the HTML parser: entity, unclosed paragraphs,
    // no script, no event handler; styles from the linked sheet and <style>.
    const book::Node& chapter = book.pages[1].root;
    // The script element is gone, not just emptied.
    EXPECT_EQ(Find(chapter, "script"), nullptr);
    const book::Node* body = Find(chapter, "body");
    ASSERT_NE(body, nullptr);
    EXPECT_TRUE(body->attributes.empty());
    const book::Node* h1 = Find(chapter, "h1");
    ASSERT_NE(h1, nullptr);
    EXPECT_TRUE(h1->style.block);
    EXPECT_TRUE(h1->style.pageBreakBefore);
    const std::string text = Text(*body);
    // The expected text has a no-break space (U+00A0) where the entity stood. On failure the
    // message prints the whole body text.
    EXPECT_NE(text.find("First\u00a0paragraph LOUD WORDS"), std::string::npos) << text;
    EXPECT_NE(text.find("Second"), std::string::npos);
    const book::Node* pre = Find(chapter, "pre");
    ASSERT_NE(pre, nullptr);
    EXPECT_TRUE(pre->style.preserveSpace);
    // Leading spaces and the run of three spaces inside the <pre> survive exactly.
    EXPECT_EQ(Text(*pre), "  kept   space");
    // Only one stylesheet record exists even though the chapter also has a <style> block, so the
    // inline CSS is not stored as a stylesheet of its own.
    ASSERT_EQ(book.stylesheets.size(), 1U);
    EXPECT_EQ(book.stylesheets[0].id, "css");
}

TEST(ReaderTest, WebpPicturesAreStoredAsPng) {
    // 2 x 2 pixels, lossless (libwebp).
    const std::string webp(
        "\x52\x49\x46\x46\x2c\x00\x00\x00\x57\x45\x42\x50\x56\x50\x38\x4c\x1f\x00\x00\x00"
        "\x2f\x01\x40\x00\x00\x1f\x20\x10\x48\xde\x1f\x3a\x8d\xf9\x17\x10\x14\xfc\x1f\xdd"
        "\xfc\x47\x64\x0f\xe0\x06\x0c\x11\xfd\x0f\x01\x00",
        52);
    TempDir dir("epub-reader");
    // WebP data is stored under a .png name. The reader must go by the bytes, not the extension,
    // and the result must be real PNG.
    const book::Book book = Read(Epub3({{"OEBPS/images/pic.png", webp}}), dir);
    const book::Image* picture = nullptr;
    // If more than one image had this href, the last one would win; the test expects only one.
    for (const book::Image& image : book.images) {
        if (image.href == "OEBPS/images/pic.png") {
            picture = &image;
        }
    }
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->mediaType, "image/png");
    // The first eight bytes of kPng are its signature. Comparing against them shows the stored
    // bytes are PNG whatever the source was.
    EXPECT_EQ(std::string(picture->bytes.begin(), picture->bytes.begin() + 8), kPng.substr(0, 8));
}

TEST(ReaderTest, SvgDrawingsAndPicturesBecomePng) {
    const std::string drawing =
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"20\" height=\"10\">"
        "<circle cx=\"5\" cy=\"5\" r=\"4\"/></svg>";
    TempDir dir("epub-reader");
    const book::Book book =
        Read(MinimalEpub("<p>A map:</p>" + drawing + "<p><img src=\"plan.svg\" alt=\"plan\"/></p>",
                         {{"OEBPS/plan.svg", drawing}}),
             dir);
    ASSERT_EQ(book.pages.size(), 1U);
    // The drawing is a picture beside the page, shown with an <img>.
    const book::Node* img = Find(book.pages[0].root, "img");
    ASSERT_NE(img, nullptr);
    EXPECT_EQ(img->attributes.at(0).name, "src");
    // The inline drawing gets a generated name, p1-drawing-1.png, that is relative to the page.
    // That name appears as the first attribute, src, of the new <img>.
    EXPECT_EQ(img->attributes.at(0).value, "p1-drawing-1.png");
    std::vector<std::string> images;
    for (const book::Image& image : book.images) {
        images.push_back(image.href + " " + image.mediaType);
        EXPECT_EQ(std::string(image.bytes.begin(), image.bytes.begin() + 8), kPng.substr(0, 8));
        // Every carried picture, whether generated or converted, gets a non-empty manifest id.
        EXPECT_FALSE(image.id.empty());
    }
    // Sorted, because this test is about which pictures are carried, not their order.
    std::sort(images.begin(), images.end());
    EXPECT_EQ(images, (std::vector<std::string>{"OEBPS/p1-drawing-1.png image/png",
                                                "OEBPS/plan.svg image/png"}));
}

// The href of every <link> below `node`, in document order.
void LinkHrefs(const book::Node& node, std::vector<std::string>& out) {
    if (node.kind == book::Node::Kind::Element && node.name == "link") {
        // Every href attribute of the <link> is collected, so a link with two of them would add
        // both.
        for (const book::Attribute& a : node.attributes) {
            if (a.name == "href") {
                out.push_back(a.value);
            }
        }
    }
    for (const book::Node& child : node.children) {
        LinkHrefs(child, out);
    }
}

TEST(ReaderTest, StylesheetsPulledInByImportReachTheLitFile) {
    // The page links css/main.css and imports css/inline.css from a <style>. main.css imports
    // base.css and also a path that climbs out of OEBPS and the archive, and outside.css sits at
    // that path.
    const std::string page = R"(<?xml version="1.0" encoding="UTF-8"?>
<html xmlns="http://www.w3.org/1999/xhtml"><head><title>P</title>
<link rel="stylesheet" href="css/main.css"/><style>@import url(css/inline.css);</style></head>
<body><div class="nav">Previous Next</div><p class="keep">a  b</p></body></html>)";
    TempDir dir("epub-import");
    const book::Book book =
        Read(MinimalEpub("", {{"OEBPS/page.xhtml", page},
                              {"OEBPS/css/main.css",
                               "@import url(base.css); @import url(../../../outside.css);\n"
                               "h1 { page-break-before: always }"},
                              {"OEBPS/css/base.css",
                               "div.nav { display: inline } body { background: url(../bg.png) }"},
                              {"OEBPS/css/inline.css", "p.keep { white-space: pre }"},
                              {"OEBPS/bg.png", kPng},
                              {"outside.css", "div.nav { display: block }"}}),
             dir);
    ASSERT_EQ(book.pages.size(), 1U);
    const book::Node& root = book.pages[0].root;
    const book::Node* nav = Find(root, "div");
    ASSERT_NE(nav, nullptr);
    // base.css makes div.nav inline, and outside.css would then make it block. Because the later
    // import would win, a non-block div proves outside.css was never applied.
    EXPECT_FALSE(nav->style.block);
    const book::Node* keep = Find(root, "p");
    ASSERT_NE(keep, nullptr);
    // The rule from inline.css reaches p.keep, so imports inside a <style> element are followed
    // too.
    EXPECT_TRUE(keep->style.preserveSpace);

    // The imported sheets are the LIT file's too, linked from the page before
    // the sheet that imports them, since the copies leave @import out; the
    // picture an imported sheet shows comes along.
    std::vector<std::string> sheets;
    for (const book::Stylesheet& sheet : book.stylesheets) {
        sheets.push_back(sheet.href);
        // No stored copy keeps an @import, including main.css, which had three.
        EXPECT_EQ(sheet.css.find("@import"), std::string::npos) << sheet.css;
    }
    // Only sheets inside the book are stored: outside.css is absent although main.css names it.
    EXPECT_EQ(sheets, (std::vector<std::string>{"OEBPS/css/base.css", "OEBPS/css/inline.css",
                                                "OEBPS/css/main.css"}));
    std::vector<std::string> links;
    LinkHrefs(root, links);
    // base.css is resolved against main.css, in the css/ folder, and then written relative to the
    // page as css/base.css. It is linked before main.css, which imports it. inline.css comes after
    // both, where the <style> stood.
    EXPECT_EQ(links, (std::vector<std::string>{"css/base.css", "css/main.css", "css/inline.css"}));
    ASSERT_EQ(book.images.size(), 1U);
    // The background picture named by base.css is the only image. Its ../bg.png path is resolved
    // against css/, which gives OEBPS/bg.png.
    EXPECT_EQ(book.images[0].href, "OEBPS/bg.png");
}

TEST(ReaderTest, Epub2ContentsFromTheNcx) {
    TempDir dir("epub-ncx");
    // An EPUB 2 package: the contents come from the NCX named by the spine's toc attribute. The
    // guide names one real page and one file that is not in the archive.
    const std::string opf = R"(<?xml version="1.0"?>
<package xmlns="http://www.idpf.org/2007/opf" version="2.0">
  <metadata xmlns:dc="http://purl.org/dc/elements/1.1/"><dc:title>N</dc:title>
    <meta name="cover" content="p1"/></metadata>
  <manifest><item id="p1" href="page.xhtml" media-type="application/xhtml+xml"/>
    <item id="toc" href="toc.ncx" media-type="application/x-dtbncx+xml"/></manifest>
  <spine toc="toc"><itemref idref="p1"/></spine>
  <guide><reference type="text" title="Start" href="page.xhtml#a"/>
    <reference type="toc" title="Gone" href="missing.xhtml"/></guide>
</package>)";
    // Labels are the text of <text> itself, as readers show them; nesting
    // gives the levels.
    const std::string ncx = R"(<?xml version="1.0"?>
<ncx xmlns="http://www.daisy.org/z3986/2005/ncx/"><navMap>
  <navPoint><navLabel><text>1 The <tt>lb</tt> command</text></navLabel><content src="page.xhtml#a"/>
    <navPoint><navLabel><text> 1.1   Inner </text></navLabel><content src="page.xhtml#b"/></navPoint>
  </navPoint></navMap></ncx>)";
    const book::Book book = Read(MinimalEpub("<p id=\"a\">a</p><p id=\"b\">b</p>",
                                             {{"OEBPS/content.opf", opf}, {"OEBPS/toc.ncx", ncx}}),
                                 dir);
    ASSERT_EQ(book.toc.size(), 1U);
    // Only the direct text of <text> counts. "1 The " and " command" join into "1 The  command",
    // and the double space collapses to one. The <tt> word is dropped.
    EXPECT_EQ(book.toc[0].title, "1 The command");
    // The NCX src is resolved against the folder of the OPF, OEBPS/.
    EXPECT_EQ(book.toc[0].href, "OEBPS/page.xhtml#a");
    ASSERT_EQ(book.toc[0].children.size(), 1U);
    // The child label " 1.1   Inner " is trimmed and its inner run of spaces collapsed.
    EXPECT_EQ(book.toc[0].children[0].title, "1.1 Inner");
    // A guide entry naming a file the book lacks is left out; a cover meta
    // naming a page rather than an image gives no cover.
    ASSERT_EQ(book.guide.size(), 1U);
    EXPECT_EQ(book.guide[0].href, "OEBPS/page.xhtml#a");
    EXPECT_EQ(book.metadata.coverImageId, "");
}

TEST(ReaderTest, FeaturesWeDoNotCoverAreDeclined) {
    TempDir dir("epub-decline");
    // Each case must fail with a Problem of the given kind. `message` only needs to appear
    // somewhere in the problem's message.
    struct Case {
        std::string name;
        std::vector<ZipItem> items;
        Problem::Kind kind;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"damaged webp",
         Epub3({{"OEBPS/images/pic.png", std::string("RIFF\x10\0\0\0WEBPVP8 ", 16)}}),
         Problem::Kind::Declined,
         "WebP picture that we cannot show (OEBPS/images/pic.png): its "
         "header does not decode"},
        {"tiff", Epub3({{"OEBPS/images/pic.png", "II*\0 a tiff picture"}}), Problem::Kind::Declined,
         "image in a format"},
        {"svg drawing without a size",
         MinimalEpub("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"0\" height=\"0\"><circle "
                     "r=\"4\"/><circle r=\"2\"/></svg>"),
         Problem::Kind::Declined, "does not render: it has no size"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case writes over the same archive path before reading it.
        const std::string path = dir / "book.epub";
        ASSERT_TRUE(WriteZip(path, c.items));
        auto result = ReadEpub(path);
        // A Book in the result, instead of a Problem, fails the case at the ASSERT below.
        const Problem* problem = std::get_if<Problem>(&result);
        ASSERT_NE(problem, nullptr);
        EXPECT_EQ(problem->kind, c.kind);
        EXPECT_NE(problem->message.find(c.message), std::string::npos) << problem->message;
    }
    // Obfuscated fonts are no protection of the text: the book is read.
    const book::Book book =
        Read(MinimalEpub("<p>x</p>", {{"META-INF/encryption.xml",
                                       R"(<encryption xmlns:enc="http://www.w3.org/2001/04/xmlenc#">
  <enc:EncryptedData><enc:EncryptionMethod Algorithm="http://www.idpf.org/2008/embedding"/>
  <enc:CipherData><enc:CipherReference URI="OEBPS/font.otf"/></enc:CipherData></enc:EncryptedData>
</encryption>)"}}),
             dir);
    EXPECT_EQ(book.pages.size(), 1U);
}

TEST(ReaderTest, EntitiesAreReadAndTheirDeclarationsNeverBecomeText) {
    TempDir dir("epub-entities");
    // The internal DTD subset declares two entities. The second is defined through a character
    // reference, so expanding it has to go one level further.
    const std::string subset =
        "<!DOCTYPE html [<!ENTITY writer \"A. Writer\"><!ENTITY mdash \"&#x2014;\">]>\n";
    // Builds a one-page book whose page.xhtml puts the DTD subset between the XML declaration and
    // <html>, with `body` placed inside <body>.
    auto page = [&subset](const std::string& body) {
        return MinimalEpub("", {{"OEBPS/page.xhtml",
                                 "<?xml version=\"1.0\"?>\n" + subset +
                                     "<html xmlns=\"http://www.w3.org/1999/xhtml\"><head><title>"
                                     "P</title></head><body>" +
                                     body + "</body></html>"}});
    };
    // Well-formed: the book's own entities are expanded, in text and attributes.
    book::Book book = Read(page("<p title=\"by &writer;\">Text &mdash; by &writer;.</p>"), dir);
    ASSERT_EQ(book.pages.size(), 1U);
    EXPECT_NE(Text(book.pages[0].root).find("Text \u2014 by A. Writer."), std::string::npos)
        << Text(book.pages[0].root);
    const book::Node* p = Find(book.pages[0].root, "p");
    ASSERT_NE(p, nullptr);
    ASSERT_FALSE(p->attributes.empty());
    // attributes[0] is the title attribute, the only one the <p> has.
    EXPECT_EQ(p->attributes[0].value, "by A. Writer");
    // Not well-formed (an unclosed tag): the lenient parser reads the page,
    // and the declarations do not turn up as words on it.
    book = Read(page("<p>Broken <b>page</p><p>Last words.</p>"), dir);
    const std::string text = Text(book.pages[0].root);
    EXPECT_NE(text.find("Last words."), std::string::npos) << text;
    // Neither the declaration keyword nor the closing "]>" of the subset may turn up as words in
    // the page.
    EXPECT_EQ(text.find("ENTITY"), std::string::npos) << text;
    EXPECT_EQ(text.find("]>"), std::string::npos) << text;
}

TEST(ReaderTest, ContentMeantForReadersThatCannotPlayIsWhatTheyShow) {
    TempDir dir("epub-fallback-content");
    struct Case {
        std::string name;
        std::string body;
        // `shown` must be found in the page text. `gone`, when not empty, must not be found.
        std::string shown;  // in the page's text ("" for none)
        std::string gone;   // not in it
    };
    // In the object case the <param>'s name and value must not become text. In the switch case
    // only the default branch's words stay. A media element with children shows those children and
    // no "Video:" label.
    const std::vector<Case> cases = {
        {"object",
         "<object data=\"quiz.js\"><param name=\"level\" value=\"2\"/><p>Question "
         "one?</p></object>",
         "Question one?", "level"},
        {"epub:switch",
         "<div xmlns:epub=\"http://www.idpf.org/2007/ops\"><epub:switch><epub:case "
         "required-namespace=\"urn:x\"><b>Case words</b></epub:case><epub:default><p>Default "
         "words</p></epub:default></epub:switch></div>",
         "Default words", "Case words"},
        {"video with fallback", "<video src=\"a.mp4\"><p>Watch it online.</p></video>",
         "Watch it online.", "Video:"},
        {"video without", "<video><source src=\"media/clip%20one.mp4\"/></video>",
         "Video: clip one.mp4", ""},
        {"audio without", "<audio src=\"song.ogg\"/>", "Audio: song.ogg", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case puts "<p>Before.</p>" ahead of its markup, to check that content before the
        // replaced element survives.
        const book::Book book = Read(MinimalEpub("<p>Before.</p>" + c.body), dir);
        ASSERT_EQ(book.pages.size(), 1U);
        const std::string text = Text(book.pages[0].root);
        EXPECT_NE(text.find("Before."), std::string::npos) << text;
        EXPECT_NE(text.find(c.shown), std::string::npos) << text;
        // An empty `gone` is skipped because find("") always returns 0 and would fail the check.
        if (!c.gone.empty()) {
            EXPECT_EQ(text.find(c.gone), std::string::npos) << text;
        }
    }
    // A picture element gives its <img>, and an <img> known only by srcset
    // shows the first candidate; both pictures are carried.
    const book::Book book =
        Read(MinimalEpub(
                 "<picture><source srcset=\"big.webp\"/><img src=\"pic.png\" alt=\"\"/></picture>"
                 "<img srcset=\"other.png 1x, other2.png 2x\"/>",
                 {{"OEBPS/pic.png", kPng}, {"OEBPS/other.png", kPng}}),
             dir);
    std::vector<std::string> sources;
    // Collects the src of every <img> in document order. The element-name check sits inside the
    // attribute loop, but the result is the same as checking it once.
    ForEachElement(book.pages[0].root, [&sources](const book::Node& e) {
        for (const book::Attribute& a : e.attributes) {
            if (e.name == "img" && a.name == "src") {
                sources.push_back(a.value);
            }
        }
    });
    EXPECT_EQ(sources, (std::vector<std::string>{"pic.png", "other.png"}));
    // Exactly the two pictures named by the chosen src values are carried.
    EXPECT_EQ(book.images.size(), 2U);
}

TEST(ReaderTest, PicturesInTheReadingOrderBecomePagesOfTheirOwn) {
    TempDir dir("epub-picture-pages");
    // The spine lists a page, a JPEG and an SVG, in that order. The navigation document links to
    // all three.
    const std::string opf = R"(<?xml version="1.0"?>
<package xmlns="http://www.idpf.org/2007/opf" version="3.0" unique-identifier="id">
  <metadata xmlns:dc="http://purl.org/dc/elements/1.1/"><dc:identifier id="id">x</dc:identifier>
    <dc:title>Pictures</dc:title><dc:language>en</dc:language></metadata>
  <manifest><item id="nav" href="nav.xhtml" properties="nav" media-type="application/xhtml+xml"/>
    <item id="p1" href="page.xhtml" media-type="application/xhtml+xml"/>
    <item id="i1" href="images/one.jpg" media-type="image/jpeg"/>
    <item id="i2" href="images/two.svg" media-type="image/svg+xml"/></manifest>
  <spine><itemref idref="p1"/><itemref idref="i1"/><itemref idref="i2"/></spine>
</package>)";
    const std::string nav = R"(<?xml version="1.0"?>
<html xmlns="http://www.w3.org/1999/xhtml" xmlns:epub="http://www.idpf.org/2007/ops"><body>
<nav epub:type="toc"><ol><li><a href="page.xhtml">Start</a></li>
<li><a href="images/one.jpg">One</a></li><li><a href="images/two.svg">Two</a></li></ol></nav>
</body></html>)";
    const std::string svg =
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\"><rect width=\"5\" "
        "height=\"5\"/></svg>";
    // Builds the same book each time with a different JPEG entry, so that the oversized picture
    // below can be swapped in.
    auto book = [&](const std::string& jpeg) {
        return MinimalEpub("<p>Words.</p>", {{"OEBPS/content.opf", opf},
                                             {"OEBPS/nav.xhtml", nav},
                                             {"OEBPS/images/one.jpg", jpeg},
                                             {"OEBPS/images/two.svg", svg}});
    };
    const book::Book read = Read(book(kJpeg), dir);
    ASSERT_EQ(read.pages.size(), 3U);
    // A spine picture gets a generated page whose href is the picture's href followed by ".xhtml".
    EXPECT_EQ(read.pages[1].href, "OEBPS/images/one.jpg.xhtml");
    EXPECT_EQ(read.pages[2].href, "OEBPS/images/two.svg.xhtml");
    const book::Node* img = Find(read.pages[2].root, "img");
    ASSERT_NE(img, nullptr);
    // The generated page sits beside the picture, so its <img> src is the bare file name.
    EXPECT_EQ(img->attributes[0].value, "two.svg");
    // Each picture is carried once, the drawing as PNG under its own name.
    std::map<std::string, std::string> types;
    for (const book::Image& image : read.images) {
        types[image.href] = image.mediaType;
    }
    // The SVG keeps its .svg href while it is stored as image/png.
    EXPECT_EQ(types, (std::map<std::string, std::string>{{"OEBPS/images/one.jpg", "image/jpeg"},
                                                         {"OEBPS/images/two.svg", "image/png"}}));
    // The contents point at the pages that show the pictures.
    ASSERT_EQ(read.toc.size(), 3U);
    // Contents entries that linked to the pictures now link to the generated pages.
    EXPECT_EQ(read.toc[1].href, "OEBPS/images/one.jpg.xhtml");
    EXPECT_EQ(read.toc[2].href, "OEBPS/images/two.svg.xhtml");

    // A picture that claims far more pixels than any reader shows is refused.
    const std::string huge("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\xea\x60\0\0\xea\x60\x08\x02\0\0\0",
                           29);
    ASSERT_TRUE(WriteZip(dir / "huge.epub", book(huge)));
    // A separate archive name, so the good book.epub is not overwritten.
    auto result = ReadEpub(dir / "huge.epub");
    const Problem* problem = std::get_if<Problem>(&result);
    ASSERT_NE(problem, nullptr);
    // This is refused as Unsafe rather than Declined, unlike the unsupported formats in the
    // earlier test.
    EXPECT_EQ(problem->kind, Problem::Kind::Unsafe);
    EXPECT_NE(problem->message.find("60000 x 60000 pixels"), std::string::npos) << problem->message;
}

TEST(ReaderTest, WordsOfNeighbouringBlocksAndCellsStayApart) {
    TempDir dir("epub-blocks");
    const book::Book book =
        Read(MinimalEpub("<table><tr>\n<td>Character</td>\n<td><b>UCS</b></td> <td>Name</td></tr>"
                         "</table>\n<p>Remark</p><p>Next</p>"),
             dir);
    ASSERT_EQ(book.pages.size(), 1U);
    std::vector<std::string> cells;
    std::vector<std::string> paragraphs;
    // Collects the text of each cell and each paragraph, in document order.
    ForEachElement(book.pages[0].root, [&](const book::Node& e) {
        if (e.name == "td") {
            cells.push_back(Text(e));
        } else if (e.name == "p") {
            paragraphs.push_back(Text(e));
        }
    });
    // Each block followed by white space and another block ends in one space
    // (inside its own last element, such as the <b>), which the LIT page keeps.
    EXPECT_EQ(cells, (std::vector<std::string>{"Character ", "UCS ", "Name "}));
    // Blocks with nothing between them in the page stay as they are.
    EXPECT_EQ(paragraphs, (std::vector<std::string>{"Remark", "Next"}));
}

TEST(ReaderTest, SmallCapitalsAreWrittenAsCapitalsOfASmallerSize) {
    TempDir dir("epub-small-caps");
    // The whole paragraph is in small capitals. Its words begin with capitals and end in an <i>
    // element.
    const book::Book book = Read(
        MinimalEpub("<p style=\"font-variant: small-caps\">Anna Lind, of the <i>Sea</i></p>"), dir);
    ASSERT_EQ(book.pages.size(), 1U);
    const book::Node* p = Find(book.pages[0].root, "p");
    ASSERT_NE(p, nullptr);
    // Each small run is a span of its own, upper case, in a smaller size.
    std::string shown;
    // Rebuilds the paragraph as text: small runs in brackets and other elements as tags, so that
    // one string comparison checks the whole split.
    for (const book::Node& child : p->children) {
        if (child.kind == book::Node::Kind::Text) {
            shown += child.text;
        } else if (child.name == "span") {
            ASSERT_EQ(child.attributes.size(), 1U);
            EXPECT_EQ(child.attributes[0].name, "style");
            // Each small run's span carries exactly one attribute, this style.
            EXPECT_EQ(child.attributes[0].value, "font-size: 0.7em");
            shown += "[" + Text(child) + "]";
        } else {
            shown += "<" + child.name + ">" + Text(child) + "</" + child.name + ">";
        }
    }
    // Capitals stay as plain text. Each run of lower-case letters becomes an upper-case span. "of
    // the" forms a single run with its inner space, and the space after it stays outside as plain
    // text.
    EXPECT_EQ(shown, "A[NNA] L[IND], [OF THE] <i>SEA</i>");
    const book::Node* i = Find(*p, "i");
    ASSERT_NE(i, nullptr);
    // Inside the <i>, the capital "S" is a text node and "ea" becomes the second child, the span
    // "EA".
    ASSERT_EQ(i->children.size(), 2U);
    EXPECT_EQ(Text(i->children[1]), "EA");
}

TEST(ReaderTest, PackageMetadataOfEitherVersion) {
    TempDir dir("epub-metadata");
    // EPUB 2 metadata: roles and sort names come from opf: attributes on each creator. The
    // unique-identifier attribute picks the identifier with id "uid".
    const std::string epub2 = R"(<?xml version="1.0"?>
<package xmlns="http://www.idpf.org/2007/opf" version="2.0" unique-identifier="uid">
  <metadata xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:opf="http://www.idpf.org/2007/opf">
    <dc:title>Two</dc:title><dc:language>en</dc:language>
    <dc:creator opf:role="aut" opf:file-as="Writer, Ann">Ann Writer</dc:creator>
    <dc:creator opf:role="ill" opf:file-as="Drawer, Bo">Bo Drawer</dc:creator>
    <dc:creator>Cy Second</dc:creator>
    <dc:identifier id="uid">urn:uuid:2</dc:identifier>
    <dc:identifier opf:scheme="ISBN">9780000000002</dc:identifier>
    <dc:publisher>House</dc:publisher><dc:date>2020-02-02</dc:date>
    <dc:subject>Fiction</dc:subject><dc:subject>Sea</dc:subject>
    <dc:description>About the sea.</dc:description><dc:rights>All rights kept.</dc:rights>
  </metadata>
  <manifest><item id="p1" href="page.xhtml" media-type="application/xhtml+xml"/></manifest>
  <spine><itemref idref="p1"/></spine>
</package>)";
    // EPUB 3 metadata: role, sort name and identifier type come from <meta refines> elements that
    // point at the id of what they describe.
    const std::string epub3 = R"(<?xml version="1.0"?>
<package xmlns="http://www.idpf.org/2007/opf" version="3.0" unique-identifier="uid">
  <metadata xmlns:dc="http://purl.org/dc/elements/1.1/">
    <dc:title>Three</dc:title><dc:language>en</dc:language>
    <dc:creator id="c1">Ann Writer</dc:creator>
    <meta refines="#c1" property="role" scheme="marc:relators">aut</meta>
    <meta refines="#c1" property="file-as">Writer, Ann</meta>
    <dc:identifier id="uid">urn:uuid:3</dc:identifier>
    <dc:identifier id="isbn">9780000000003</dc:identifier>
    <meta refines="#isbn" property="identifier-type" scheme="onix:codelist5">15</meta>
    <dc:subject>Sea</dc:subject><dc:rights>Free.</dc:rights>
  </metadata>
  <manifest><item id="p1" href="page.xhtml" media-type="application/xhtml+xml"/></manifest>
  <spine><itemref idref="p1"/></spine>
</package>)";
    book::Metadata m = Read(MinimalEpub("<p>x</p>", {{"OEBPS/content.opf", epub2}}), dir).metadata;
    // The illustrator is left out. The creator with no role is kept as an author.
    EXPECT_EQ(m.authors, (std::vector<std::string>{"Ann Writer", "Cy Second"}));
    // Sort names run parallel to authors, one for each author. An author without file-as gets "".
    EXPECT_EQ(m.authorSortNames, (std::vector<std::string>{"Writer, Ann", ""}));
    EXPECT_EQ(m.identifier, "urn:uuid:2");
    // The identifier named by unique-identifier is the book's identifier, and every other
    // identifier goes to otherIdentifiers with its scheme.
    ASSERT_EQ(m.otherIdentifiers.size(), 1U);
    EXPECT_EQ(m.otherIdentifiers[0].scheme, "ISBN");
    EXPECT_EQ(m.otherIdentifiers[0].value, "9780000000002");
    EXPECT_EQ(m.subjects, (std::vector<std::string>{"Fiction", "Sea"}));
    EXPECT_EQ(m.rights, "All rights kept.");
    EXPECT_EQ(m.publisher, "House");
    EXPECT_EQ(m.date, "2020-02-02");
    EXPECT_EQ(m.description, "About the sea.");

    m = Read(MinimalEpub("<p>x</p>", {{"OEBPS/content.opf", epub3}}), dir).metadata;
    EXPECT_EQ(m.authorSortNames, (std::vector<std::string>{"Writer, Ann"}));
    ASSERT_EQ(m.otherIdentifiers.size(), 1U);
    // The refining identifier-type meta gives the second identifier a scheme.
    EXPECT_EQ(m.otherIdentifiers[0].scheme, "ISBN");
    EXPECT_EQ(m.subjects, (std::vector<std::string>{"Sea"}));
    EXPECT_EQ(m.rights, "Free.");

    // A package naming an identifier that is not there (commented out, in a
    // real book): the UUID stands in for it and the other keeps its scheme.
    std::string dangling = epub2;
    // Replaces the first occurrence of `from` in the package copy.
    auto replace = [&dangling](const std::string& from, const std::string& to) {
        dangling.replace(dangling.find(from), from.size(), to);
    };
    // The package now names an id, "gone", that no identifier carries.
    replace("unique-identifier=\"uid\"", "unique-identifier=\"gone\"");
    // Both identifiers are swapped for one with the URI scheme and one urn:uuid with an unrelated
    // id.
    replace(
        "<dc:identifier id=\"uid\">urn:uuid:2</dc:identifier>\n"
        "    <dc:identifier opf:scheme=\"ISBN\">9780000000002</dc:identifier>",
        "<dc:identifier opf:scheme=\"URI\">example.org/book</dc:identifier>\n"
        "    <dc:identifier id=\"bookid\">urn:uuid:4</dc:identifier>");
    m = Read(MinimalEpub("<p>x</p>", {{"OEBPS/content.opf", dangling}}), dir).metadata;
    // The urn:uuid value becomes the identifier although its id is not the one the package names.
    EXPECT_EQ(m.identifier, "urn:uuid:4");
    ASSERT_EQ(m.otherIdentifiers.size(), 1U);
    EXPECT_EQ(m.otherIdentifiers[0].scheme, "URI");
    EXPECT_EQ(m.otherIdentifiers[0].value, "example.org/book");
}

}  // namespace
}  // namespace vellumar::epub::test
