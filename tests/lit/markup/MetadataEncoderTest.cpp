/*
 * Checks EncodeMetadata, which writes the book's package description as token bytes: Dublin Core
 * fields, manifest, spine, a chapter tour built from the toc, and the guide. Most checks decode
 * those bytes again with DecodeMetadata, using the same ManifestIds, and compare markup; one
 * checks the opening bytes directly. NewBookGuid is checked for its random, braced, version-4
 * form.
 */
#include "lit/markup/MetadataEncoder.h"

#include <gtest/gtest.h>

#include <cctype>

#include "lit/markup/TokenDecoder.h"
#include "tests/lit/markup/MarkupTestSupport.h"

namespace vellumar::lit {
namespace {

// Braced and 38 characters long, with 4 at the version position and 8 at the variant position, the
// same form NewBookGuid must produce.
constexpr const char* kGuid = "{01234567-89AB-4CDE-8F01-23456789ABCD}";

// A non-linear page, an href with a space, a cover image id and an existing cover guide entry each
// change the expected package.
book::Book SampleBook() {
    book::Book book;
    book.metadata.title = "Café & Co";
    book.metadata.authors = {"Ann Author", "Bo Ng"};
    book.metadata.language = "fr";
    book.metadata.identifier = "urn:isbn:9780000000001";
    book.metadata.publisher = "Pub";
    book.metadata.date = "2020-01-02";
    book.metadata.coverImageId = "cover";
    book.pages.push_back(book::Page{"ch1", "text/ch1.xhtml", book::Node::element("html"), true});
    book.pages.push_back(
        book::Page{"notes", "text/notes.xhtml", book::Node::element("html"), false});
    book.pages.push_back(book::Page{"ch2", "text/ch 2.xhtml", book::Node::element("html"), true});
    book.stylesheets.push_back({"css", "style.css", ""});
    book.images.push_back({"cover", "images/cover.jpg", "image/jpeg", {}});
    book.guide = {{"text", "Start", "text/ch1.xhtml"},
                  {"other.ms-coverimage", "Mine", "images/cover.jpg"}};
    book.toc = {{"One", "text/ch1.xhtml", {{"One.1", "text/ch1.xhtml#s1", {}}}},
                {"Two", "text/ch 2.xhtml", {}}};
    return book;
}

std::string Decoded(const book::Book& book, const std::string& guid) {
    const book::ManifestIds ids = book::ManifestIds::FromBook(book);
    auto r = DecodeMetadata(EncodeMetadata(book, ids, guid), ids);
    if (!r) {
        return "error: " + r.Error().reason;
    }
    return r.Value();
}

// The manifest lists pages, then stylesheets, then images, with hrefs percent-encoded, and the
// spine leaves out the non-linear notes page. The tour flattens the toc depth-first, and the
// urn:isbn identifier gets scheme ISBN. The guide keeps the book's entries in order and then adds
// standard cover and thumbnail references for the cover image.
TEST(MetadataEncoder, WritesThePackageInTheOeb1Shape) {
    const std::string expected =
        std::string(
            "<package unique-identifier=\"uid\" ms--minimum_level=\"0\" ms--attr5=\"1\" "
            "ms--guid=\"") +
        kGuid +
        "\"><metadata><dc-metadata xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
        "xmlns:oebpackage=\"http://openebook.org/namespaces/oeb-package/1.0/\">"
        "<dc:Title>Café &amp; Co</dc:Title><dc:Creator role=\"aut\">Ann Author</dc:Creator>"
        "<dc:Creator role=\"aut\">Bo Ng</dc:Creator><dc:Publisher>Pub</dc:Publisher>"
        "<dc:Date>2020-01-02</dc:Date><dc:Identifier id=\"uid\" "
        "scheme=\"ISBN\">urn:isbn:9780000000001</dc:Identifier><dc:Language>fr</dc:Language>"
        "</dc-metadata><x-metadata><meta name=\"cover\" content=\"cover\" /><meta "
        "name=\"ms-chaptertour\" content=\"chaptertour\" /></x-metadata></metadata>"
        "<manifest><item id=\"ch1\" href=\"text/ch1.xhtml\" media-type=\"text/x-oeb1-document\" />"
        "<item id=\"notes\" href=\"text/notes.xhtml\" media-type=\"text/x-oeb1-document\" />"
        "<item id=\"ch2\" href=\"text/ch%202.xhtml\" media-type=\"text/x-oeb1-document\" />"
        "<item id=\"css\" href=\"style.css\" media-type=\"text/x-oeb1-css\" />"
        "<item id=\"cover\" href=\"images/cover.jpg\" media-type=\"image/jpeg\" /></manifest>"
        "<spine><itemref idref=\"ch1\" /><itemref idref=\"ch2\" /></spine>"
        "<tours><tour id=\"chaptertour\" title=\"Chapter Tour\"><site title=\"One\" "
        "href=\"text/ch1.xhtml\" /><site title=\"One.1\" href=\"text/ch1.xhtml#s1\" /><site "
        "title=\"Two\" href=\"text/ch%202.xhtml\" /></tour></tours>"
        "<guide><reference type=\"text\" href=\"text/ch1.xhtml\" title=\"Start\" />"
        "<reference type=\"other.ms-coverimage\" href=\"images/cover.jpg\" title=\"Mine\" />"
        "<reference type=\"other.ms-coverimage-standard\" href=\"images/cover.jpg\" "
        "title=\"Standard cover image\" /><reference type=\"other.ms-thumbimage-standard\" "
        "href=\"images/cover.jpg\" title=\"Standard thumbnail image\" /><reference "
        "type=\"other.ms-thumbimage\" href=\"images/cover.jpg\" title=\"PocketPC thumbnail "
        "image\" /></guide></package>";
    EXPECT_EQ(Decoded(SampleBook(), kGuid), expected);
}

TEST(MetadataEncoder, PackageTagStartsAsReadersExpect) {
    const book::Book book = SampleBook();
    const std::vector<std::uint8_t> meta =
        EncodeMetadata(book, book::ManifestIds::FromBook(book), kGuid);
    // package (1) opened; unique-identifier (0x13); %minimum_level (4) and
    // %attr5 (5) as numbers; %guid (3) as 38 characters
    const std::string head =
        std::string("\0\x01\x01\x13\x04uid\x04\xEF\xBF\xBF\x01\x05\xEF\xBF\xBF\x02\x03\x27", 20) +
        kGuid + std::string("\0", 1);
    // The count 20 is given because the bytes hold NULs. Lengths are one more than the text: 4
    // before the three letters of uid, and 0x27 (39) before the 38-character GUID.
    ASSERT_GE(meta.size(), head.size());
    EXPECT_EQ(std::string(meta.begin(), meta.begin() + static_cast<long>(head.size())), head);
}

// With no identifier, the GUID without braces becomes the identifier with scheme uuid. A cover id
// naming no image adds no standard cover references, and the book's own other.ms-coverimage entry
// does not contain the searched text.
TEST(MetadataEncoder, FallsBackToTheGuidWithoutIdentifierAndSkipsCoverWithoutImage) {
    book::Book book = SampleBook();
    book.metadata.identifier.clear();
    book.metadata.coverImageId = "missing";
    const std::string decoded = Decoded(book, kGuid);
    EXPECT_NE(decoded.find("<dc:Identifier id=\"uid\" scheme=\"uuid\">01234567-89AB-4CDE-8F01-"
                           "23456789ABCD</dc:Identifier>"),
              std::string::npos)
        << decoded;
    EXPECT_EQ(decoded.find("ms-coverimage-standard"), std::string::npos);
}

// Two calls must differ. The loop checks for dashes at 9, 14, 19 and 24 and upper-case hex
// elsewhere, the islower test being needed because isxdigit also accepts lower case; position 15
// holds version 4 and position 20 one of 8, 9, A or B.
TEST(MetadataEncoder, NewGuidsAreRandomVersion4InBraces) {
    const std::string a = NewBookGuid();
    const std::string b = NewBookGuid();
    EXPECT_NE(a, b);
    for (const std::string& g : {a, b}) {
        ASSERT_EQ(g.size(), 38u) << g;
        EXPECT_EQ(g.front(), '{');
        EXPECT_EQ(g.back(), '}');
        for (std::size_t i = 1; i < 37; ++i) {
            if (i == 9 || i == 14 || i == 19 || i == 24) {
                EXPECT_EQ(g[i], '-') << g;
            } else {
                EXPECT_TRUE(std::isxdigit(static_cast<unsigned char>(g[i])) &&
                            !std::islower(static_cast<unsigned char>(g[i])))
                    << g;
            }
        }
        EXPECT_EQ(g[15], '4') << g;
        EXPECT_NE(std::string("89AB").find(g[20]), std::string::npos) << g;
    }
}

}  // namespace
}  // namespace vellumar::lit
