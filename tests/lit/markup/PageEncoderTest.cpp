/*
 * Checks EncodePage, which turns a page tree into the token byte stream plus anchor tables (aht,
 * ahc, anchors) and page breaks, resolving links and stylesheet references to manifest ids. One
 * test pins every byte of a small page. Round-trip cases decode with DecodePage and compare markup
 * for white space, escaping, links and custom names, and other tests read the tokens back with
 * ReadTokens to check numeric attributes, flags, anchor offsets and page-break parents.
 */
#include "lit/markup/PageEncoder.h"

#include <gtest/gtest.h>

#include "tests/lit/markup/MarkupTestSupport.h"

namespace vellumar::lit {
namespace {

using namespace vellumar::lit::test;

std::vector<std::uint8_t> Bytes(std::string_view s) {
    return {s.begin(), s.end()};
}

// This is the manifest the round-trip and stylesheet tests resolve links against, keyed by
// root-relative href.
book::ManifestIds BookIds() {
    book::ManifestIds ids;
    ids.add("text/ch1.xhtml", "ch1");
    ids.add("text/ch2.xhtml", "ch2");
    ids.add("images/pic.png", "pic");
    ids.add("styles/main.css", "css");
    return ids;
}

// Every byte of a small page, from the format's numbering: html 50, body 16,
// p 74, class 0x83EA; custom names behind U+8000; closing tags "\0 flags \0".
TEST(PageEncoder, WritesTheTokenFormByteForByte) {
    book::Page page;
    page.href = "p.xhtml";
    page.root =
        Block("html", {}, {Block("body", {}, {Block("p", {{"class", "x"}}, {Text("Hi")})})});
    const EncodedPage out = EncodePage(page, book::ManifestIds{});

    std::string expected;
    // Each open tag is a NUL, a flag byte and the tag number, followed by attributes up to a NUL.
    // The encoder adds xmlns to html as U+8000 in UTF-8 followed by a name. Lengths are one more
    // than the text: 6 before the five letters of xmlns, 0x1d before the 28-character namespace,
    // and 2 before x.
    expected += std::string("\0\x05\x32", 3) + "\xE8\x80\x80\x06xmlns" + "\x1d" +
                "http://www.w3.org/1999/xhtml" + std::string("\0", 1);
    expected += std::string("\0\x05\x10\0", 4);
    // The class attribute is the UTF-8 form of U+83EA, and the text Hi follows straight after the
    // NUL that ends p's attributes.
    expected += std::string("\0\x05\x4a", 3) + "\xE8\x8F\xAA\x02x" + std::string("\0", 1) + "Hi";
    // These are three closing tags, for p, body and html, innermost first.
    expected += std::string("\0\x06\0\0\x06\0\0\x06\0", 9);
    EXPECT_EQ(out.content, Bytes(expected));
    // With no anchors, aht is four zero bytes and ahc is only its zero count.
    EXPECT_EQ(out.aht, Bytes(std::string(4, '\0')));
    EXPECT_EQ(out.ahc, Bytes(std::string("\0", 1)));
}

struct RoundTripCase {
    const char* name;
    std::vector<book::Node> body;
    std::string expectedBody;
};

class PageRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

// The page href text/ch1.xhtml is the base that links are resolved against on encoding and made
// relative to on decoding.
TEST_P(PageRoundTrip, DecodesToTheExpectedMarkup) {
    const book::Page page = MakePage("ch1", "text/ch1.xhtml", GetParam().body);
    const book::ManifestIds ids = BookIds();
    EXPECT_EQ(DecodeOrError(EncodePage(page, ids).content, ids, page.href),
              PageMarkup(GetParam().expectedBody));
}

book::ElementStyle Pre() {
    book::ElementStyle s;
    s.block = true;
    s.preserveSpace = true;
    return s;
}

book::Node WithStyle(book::Node n, book::ElementStyle s) {
    n.style = s;
    return n;
}

// Runs of white space collapse to one space, and white-space-only text beside a block or at the
// end of a block is dropped, while between inline elements it becomes a single space. All of it is
// kept under the pre style or xml:space preserve. A fragment-only link decodes with the page's own
// file name, an svg: prefix gains its namespace declaration, NULs vanish and invalid UTF-8 becomes
// U+FFFD, and each instance takes its name from the case.
INSTANTIATE_TEST_SUITE_P(
    Pages, PageRoundTrip,
    ::testing::Values(
        RoundTripCase{"headings_and_paragraphs",
                      {Text("\n  "), Block("h1", {{"id", "top"}}, {Text("Title")}), Text("\n  "),
                       Block("p", {}, {Text("Some  text\n\t here")}), Text("\n")},
                      "<h1 id=\"top\">Title</h1><p>Some text here</p>"},
        RoundTripCase{"space_between_inline_elements_kept_trailing_dropped",
                      {Block("p", {},
                             {Inline("b", {}, {Text("a")}), Text(" \n "),
                              Inline("i", {}, {Text("b")}), Text("  ")})},
                      "<p><b>a</b> <i>b</i></p>"},
        RoundTripCase{
            "space_next_to_a_block_dropped",
            {Block("div", {},
                   {Inline("span", {}, {Text("a")}), Text(" "), Block("p", {}, {Text("b")}),
                    Text(" tail "), Inline("em", {}, {Text("c")})})},
            "<div><span>a</span><p>b</p> tail <em>c</em></div>"},
        RoundTripCase{"lists",
                      {Block("ul", {},
                             {Text("\n"), Block("li", {}, {Text("one")}), Text("\n"),
                              Block("li", {}, {Text("two")}), Text("\n")}),
                       Block("ol", {{"start", "3"}}, {Block("li", {}, {Text("three")})})},
                      "<ul><li>one</li><li>two</li></ul><ol start=\"3\"><li>three</li></ol>"},
        RoundTripCase{
            "tables",
            {Block("table", {{"border", "1"}},
                   {Block("tr", {}, {Block("th", {{"colspan", "2"}}, {Text("Head")})}),
                    Block("tr", {},
                          {Block("td", {}, {Text("a")}), Block("td", {}, {Text("b")})})})},
            "<table border=\"1\"><tr><th colspan=\"2\">Head</th></tr><tr><td>a</td>"
            "<td>b</td></tr></table>"},
        RoundTripCase{"links_images_and_anchors",
                      {Block("p", {},
                             {Inline("a", {{"href", "ch2.xhtml#sec"}}, {Text("next")}),
                              Inline("a", {{"href", "#top"}}, {Text("up")}),
                              Inline("a", {{"href", "http://example.com/x"}}, {Text("web")}),
                              Inline("img", {{"src", "../images/pic.png"}, {"alt", "Pic"}}),
                              Inline("a", {{"name", "here"}})})},
                      "<p><a href=\"ch2.xhtml#sec\">next</a><a href=\"ch1.xhtml#top\">up</a>"
                      "<a href=\"http://example.com/x\">web</a><img src=\"../images/pic.png\" "
                      "alt=\"Pic\" /><a name=\"here\" /></p>"},
        RoundTripCase{"scripts_from_several_writing_systems",
                      {Block("p", {{"lang", "ja"}}, {Text("日本語のテキスト、漢字とかな")}),
                       Block("p", {{"dir", "rtl"}}, {Text("مرحبا بالعالم")}),
                       Block("p", {{"dir", "rtl"}}, {Text("שלום עולם")}),
                       Block("p", {}, {Text("Ελληνικά, русский, हिन्दी, 😀")})},
                      "<p lang=\"ja\">日本語のテキスト、漢字とかな</p><p dir=\"rtl\">مرحبا "
                      "بالعالم</p><p dir=\"rtl\">שלום עולם</p><p>Ελληνικά, русский, हिन्दी, "
                      "😀</p>"},
        RoundTripCase{
            "preserved_white_space",
            {WithStyle(Block("pre", {},
                             {Text("  a\n   b  "), Inline("b", {}, {Text("x")}), Text("\n\n")}),
                       Pre()),
             Block("div", {{"xml:space", "preserve"}}, {Text("  c  ")})},
            "<pre>  a\n   b  <b>x</b>\n\n</pre><div xml:space=\"preserve\">  c  </div>"},
        RoundTripCase{"custom_names_and_reader_attributes",
                      {Block("aside", {{"data-note", "n1"}, {"ms--hidden", "x"}}, {Text("note")}),
                       Inline("svg:svg", {{"width", "10"}})},
                      "<aside data-note=\"n1\" ms--hidden=\"x\">note</aside><svg:svg width=\"10\" "
                      "xmlns:svg=\"http://www.w3.org/2000/svg\" />"},
        RoundTripCase{
            "markup_characters_escaped",
            {Block("p", {{"title", "say \"hi\" & <go>"}}, {Text("a < b & c > d")})},
            "<p title=\"say &quot;hi&quot; &amp; &lt;go&gt;\">a &lt; b &amp; c &gt; d</p>"},
        RoundTripCase{"nul_dropped_and_bad_utf8_replaced",
                      {Block("p", {}, {Text(std::string("a\0b\xff", 4))})},
                      "<p>ab\xEF\xBF\xBD</p>"}),
    [](const ::testing::TestParamInfo<RoundTripCase>& c) { return c.param.name; });

// In these cases colspan is stored as a number when it is a non-negative integer, with surrounding
// spaces, leading zeros and single underscores between digits allowed, or when it is -1. The
// values -2, fractions, units, empty, doubled underscores and a lone sign stay text. The rejected
// 1114111 and 55295 are the values whose successors, 1114112 and 55296, are past the Unicode range
// and the first surrogate.
TEST(PageEncoder, NumericValuesAreStoredAsNumbers) {
    struct Case {
        const char* value;
        bool number;
        const char* decoded;
    };
    const Case cases[] = {
        {"12", true, "12"},
        {"0", true, "0"},
        {"-1", true, "-1"},
        {" 7 ", true, "7"},
        {"1_000", true, "1000"},
        {"007", true, "7"},
        {"1114110", true, "1114110"},
        {"1114111", false, "1114111"},
        {"55295", false, "55295"},
        {"-2", false, "-2"},
        {"1.5", false, "1.5"},
        {"12px", false, "12px"},
        {"", false, ""},
        {"1__0", false, "1__0"},
        {"+", false, "+"},
    };
    for (const Case& c : cases) {
        const book::Page page = MakePage("p", "p.xhtml", {Block("td", {{"colspan", c.value}})});
        const EncodedPage out = EncodePage(page, book::ManifestIds{});
        auto tokens = ReadTokens(out.content, HtmlTokenMap());
        ASSERT_TRUE(tokens) << c.value;
        const DecodedAttribute* found = nullptr;
        for (const Token& t : tokens.Value()) {
            if (t.kind == Token::Kind::Open && t.name == "td") {
                // The last open td wins, and its first attribute is colspan, the only one given.
                found = &t.attributes.at(0);
            }
        }
        ASSERT_NE(found, nullptr) << c.value;
        EXPECT_EQ(found->kind == DecodedAttribute::Kind::Number, c.number) << c.value;
        EXPECT_EQ(found->value, c.decoded) << c.value;
    }
}

// 65533 a's plus é make 65534 characters, and the stored length, one more, would be 65535, the
// U+FFFF that marks a number, so the encoder drops the final é.
TEST(PageEncoder, ValuesWhoseLengthWouldReadAsANumberLoseOneCharacter) {
    const std::string value = std::string(65533, 'a') + "é";
    const book::Page page = MakePage("p", "p.xhtml", {Block("p", {{"title", value}}, {Text("x")})});
    auto tokens = ReadTokens(EncodePage(page, book::ManifestIds{}).content, HtmlTokenMap());
    ASSERT_TRUE(tokens) << tokens.Error().reason;
    for (const Token& t : tokens.Value()) {
        if (t.kind == Token::Kind::Open && t.name == "p") {
            EXPECT_EQ(t.attributes.at(0).value, std::string(65533, 'a'));
        }
    }
}

TEST(PageEncoder, FlagsSayBlockHeadAndEmpty) {
    const book::Page page =
        MakePage("p", "p.xhtml", {Block("p", {}, {Inline("br")}), Inline("span", {}, {Text(" ")})});
    auto tokens = ReadTokens(EncodePage(page, book::ManifestIds{}).content, HtmlTokenMap()).Value();
    std::vector<std::pair<std::string, std::uint32_t>> opened;
    for (const Token& t : tokens) {
        if (t.kind == Token::Kind::Open) {
            opened.emplace_back(t.name, t.flags);
        }
    }
    // br has no children, so it is opened and closed at once; title carries the head flag like
    // head itself, and body does not.
    const std::vector<std::pair<std::string, std::uint32_t>> expected = {
        {"html", kTokenOpening | kTokenBlock},
        {"head", kTokenOpening | kTokenBlock | kTokenHead},
        {"title", kTokenOpening | kTokenBlock | kTokenHead},
        {"body", kTokenOpening | kTokenBlock},
        {"p", kTokenOpening | kTokenBlock},
        {"br", kTokenOpening | kTokenClosing},
        {"span", kTokenOpening},  // white space alone is still content
    };
    EXPECT_EQ(opened, expected);
}

TEST(PageEncoder, LinksToStylesheetsBecomeIdsAndStyleTypesCss) {
    book::Page page = MakePage("ch1", "text/ch1.xhtml", {});
    page.root.children[0].children.push_back(Block(
        "link",
        {{"rel", "stylesheet"}, {"type", "text/x-oeb1-css"}, {"href", "../styles/main.css"}}));
    const book::ManifestIds ids = BookIds();
    const EncodedPage out = EncodePage(page, ids);
    const std::string content(out.content.begin(), out.content.end());
    EXPECT_NE(content.find("\x02"
                           "css"),
              std::string::npos);
    // The oeb1 type is rewritten; in \ttext/css the tab is byte 9, one more than the eight
    // characters of text/css.
    EXPECT_NE(content.find("\ttext/css"), std::string::npos);
    EXPECT_EQ(content.find("x-oeb1"), std::string::npos);
}

TEST(PageEncoder, AnchorsPointAtTheirTags) {
    const book::Page page = MakePage("p", "p.xhtml",
                                     {Block("h1", {{"id", "café"}}, {Text("x")}),
                                      Block("p", {}, {Inline("a", {{"name", "n2"}})})});
    const EncodedPage out = EncodePage(page, book::ManifestIds{});
    auto tokens = ReadTokens(out.content, HtmlTokenMap()).Value();
    // A token's offset is its position in content; anchors list id and name targets in document
    // order with those offsets.
    std::uint32_t h1 = 0;
    std::uint32_t a = 0;
    for (const Token& t : tokens) {
        if (t.kind == Token::Kind::Open && t.name == "h1") {
            h1 = static_cast<std::uint32_t>(t.offset);
        }
        if (t.kind == Token::Kind::Open && t.name == "a") {
            a = static_cast<std::uint32_t>(t.offset);
        }
    }
    ASSERT_GT(h1, 0u);
    ASSERT_GT(a, h1);
    EXPECT_EQ(out.anchors, (std::vector<Anchor>{{"café", h1}, {"n2", a}}));

    // count, then length in characters, UTF-8 name, u32 offset, per anchor
    std::string ahc =
        "\x02\x04"
        "caf\xC3\xA9";
    for (std::uint32_t offset : {h1}) {
        for (int i = 0; i < 4; ++i) {
            ahc.push_back(static_cast<char>(offset >> (8 * i)));
        }
    }
    ahc += "\x02n2";
    for (int i = 0; i < 4; ++i) {
        ahc.push_back(static_cast<char>(a >> (8 * i)));
    }
    // café counts 4 though it takes 5 bytes, and unlike attribute lengths in the token stream
    // these counts carry no extra one.
    EXPECT_EQ(out.ahc, Bytes(ahc));
}

TEST(PageEncoder, PageBreaksCarryOffsetsAndParents) {
    book::Node before = Block("h1", {}, {Text("Chapter")});
    before.style.pageBreakBefore = true;
    book::Node after = Block("p", {}, {Text("end")});
    after.style.pageBreakAfter = true;
    book::Node joined = Block("p", {}, {Text("joined")});  // starts where the last break is
    joined.style.pageBreakBefore = true;
    book::Node nested = Block("p", {}, {Text("deep")});
    nested.style.pageBreakBefore = true;
    const book::Page page =
        MakePage("p", "p.xhtml", {before, after, joined, Block("div", {}, {Text("x"), nested})});
    const EncodedPage out = EncodePage(page, book::ManifestIds{});

    auto tokens = ReadTokens(out.content, HtmlTokenMap()).Value();
    std::vector<std::uint32_t> opens;
    std::vector<std::uint32_t> closes;
    for (const Token& t : tokens) {
        (t.kind == Token::Kind::Open ? opens : closes)
            .push_back(static_cast<std::uint32_t>(t.offset));
    }
    // opens: html head title body h1 p p div p; closes: title head h1 p ...
    const std::uint32_t html = opens[0];
    const std::uint32_t body = opens[3];
    const std::uint32_t h1 = opens[4];
    const std::uint32_t secondP = opens[6];
    const std::uint32_t div = opens[7];
    const std::uint32_t deep = opens[8];
    // Four flags give three breaks, because the after-break of the second element and the
    // before-break of joined share one offset. Each break lists the open offsets of its ancestors,
    // outermost first, without the element itself.
    const std::vector<PageBreak> expected = {
        {h1, {html, body}},
        {secondP, {html, body}},
        {deep, {html, body, div}},
    };
    EXPECT_EQ(out.pageBreaks, expected);
}

}  // namespace
}  // namespace vellumar::lit
