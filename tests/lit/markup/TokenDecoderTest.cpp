/*
 * Checks that the token reader and the page and metadata decoders turn a binary markup encoding
 * into a result, or into an error whose reason begins "at byte N". RichPage builds a varied page
 * through the shared test support and encodes it. Its bytes, cut short, flipped at random or
 * replaced by hand-built malformed strings, go to ReadTokens or DecodePage with the HTML token
 * map. Each failure must name what is wrong and report an offset no larger than the input. Nesting
 * depth and metadata decoding with a small manifest are checked on their own.
 */
#include "lit/markup/TokenDecoder.h"

#include <gtest/gtest.h>

#include <random>

#include "tests/lit/markup/MarkupTestSupport.h"

namespace vellumar::lit {
namespace {

using namespace vellumar::lit::test;

// Copies the bytes of a string into the vector the decoders take; taking a string_view keeps the
// size of a std::string built with an explicit length, so embedded NULs survive.
std::vector<std::uint8_t> Bytes(std::string_view s) {
    return {s.begin(), s.end()};
}

// Covers many features in one page: known and unknown attributes, non-ASCII text, an inline link
// and an image inside a paragraph, a preserve-space block with a page break before it, and a
// custom tag. The manifest ids passed to EncodePage hold only this page's href and id.
std::vector<std::uint8_t> RichPage() {
    book::Node pre = Block("pre", {}, {Text(" keep  this ")});
    pre.style.preserveSpace = true;
    pre.style.pageBreakBefore = true;
    const book::Page page =
        MakePage("ch1", "text/ch1.xhtml",
                 {Block("h1", {{"id", "top"}, {"class", "title"}}, {Text("Überschrift 見出し")}),
                  Block("p", {{"data-x", "1"}, {"ms--y", "z"}},
                        {Inline("a", {{"href", "#top"}}, {Text("up")}), Text(" and "),
                         Inline("img", {{"src", "x.png"}, {"width", "40"}})}),
                  pre, Inline("my-tag", {}, {Text("custom")})});
    book::ManifestIds ids;
    ids.add(page.href, page.id);
    return EncodePage(page, ids).content;
}

// Where the reader says it stopped: the N of "at byte N: ...".
std::size_t ReportedOffset(const Failure& failure) {
    const std::string& reason = failure.reason;
    EXPECT_TRUE(reason.starts_with("at byte ")) << reason;
    // Parsing starts at position 8, the length of "at byte ", and std::stoul stops at the colon. A
    // missing prefix returns the all-ones size_t, so the caller's EXPECT_LE also fails instead of
    // passing on a made-up offset.
    return reason.starts_with("at byte ") ? std::stoul(reason.substr(8)) : ~std::size_t{0};
}

TEST(TokenDecoder, EveryTruncationIsAnErrorWithinTheInput) {
    const std::vector<std::uint8_t> full = RichPage();
    ASSERT_TRUE(ReadTokens(full, HtmlTokenMap()));
    // Tries every strict prefix of a valid encoding. The empty prefix must decode, and every
    // non-empty cut must fail with a non-empty reason that points at or before the cut, never
    // beyond the bytes given.
    for (std::size_t n = 0; n < full.size(); ++n) {
        const std::span<const std::uint8_t> cut(full.data(), n);
        auto r = ReadTokens(cut, HtmlTokenMap());
        if (n == 0) {
            EXPECT_TRUE(r);
            continue;
        }
        ASSERT_FALSE(r) << "cut at " << n;
        EXPECT_LE(ReportedOffset(r.Error()), n);
        EXPECT_FALSE(r.Error().reason.empty());
    }
}

TEST(TokenDecoder, NamesWhatIsWrong) {
    struct Case {
        std::string bytes;
        const char* message;
    };
    // Each case pairs malformed bytes with a phrase the error reason must contain. Building
    // std::string with an explicit length keeps the embedded NULs that would end a plain literal.
    const Case cases[] = {
        {std::string("\0\x01\x7f\0", 4), "unknown tag number 127"},
        {std::string("\0\x01\x4a\x7f\0\0", 6), "unknown attribute number 127 in <p>"},
        {std::string("\0\x02\0", 3), "closing tag without an open element"},
        {std::string("\0\x04\x4a\0", 4), "neither open nor close"},
        {std::string("\0\x11\x4a\0", 4), "atom tag 74"},
        {"text \xff", "invalid UTF-8 byte 255"},
        {std::string("\0\x01\xE8\x80\x80\x32gg\0", 9), "length 49 runs past the end"},
        {std::string("\0\x01\xE8\x80\x80\x01\0", 7), "invalid length 0"},
        {std::string("\0\x01\x4a\xE8\x8F\xAA\0", 7), "invalid length -1"},
        {std::string("\0\x01\x4a\0text", 8), "input ends inside <p>"},
        {std::string("\0\x01\x4a", 3), "input ends inside a tag"},
    };
    for (const Case& c : cases) {
        auto r = ReadTokens(Bytes(c.bytes), HtmlTokenMap());
        ASSERT_FALSE(r) << c.message;
        // A search rather than equality, because the reason carries the "at byte N: " prefix
        // before the phrase.
        EXPECT_NE(r.Error().reason.find(c.message), std::string::npos) << r.Error().reason;
    }
}

TEST(TokenDecoder, NestingIsBounded) {
    std::string open;
    std::string close;
    // Opening kMaxTokenDepth elements and closing them all is exactly at the limit and must
    // decode; one level more must fail with "nested deeper".
    for (std::size_t i = 0; i < kMaxTokenDepth; ++i) {
        open += std::string("\0\x01\x1f\0", 4);  // <div>
        close += std::string("\0\x02\0", 3);
    }
    EXPECT_TRUE(ReadTokens(Bytes(open + close), HtmlTokenMap()));

    const std::string deeper =
        open + std::string("\0\x01\x1f\0", 4) + std::string("\0\x02\0", 3) + close;
    auto r = ReadTokens(Bytes(deeper), HtmlTokenMap());
    ASSERT_FALSE(r);
    EXPECT_NE(r.Error().reason.find("nested deeper"), std::string::npos);
}

// Random damage must end in a result or an error, never a crash or a read
// past the input (the sanitizer build watches that).
TEST(TokenDecoder, SurvivesGarbledInput) {
    const std::vector<std::uint8_t> good = RichPage();
    // The fixed seed makes the 3000 rounds repeatable. Each round changes 1 to 4 bytes (1 + round
    // % 4) of a fresh copy of the good page, so damage does not pile up across rounds.
    std::mt19937 random(20261213);
    std::size_t errors = 0;
    for (int round = 0; round < 3000; ++round) {
        std::vector<std::uint8_t> bad = good;
        const int flips = 1 + round % 4;
        for (int i = 0; i < flips; ++i) {
            bad[random() % bad.size()] = static_cast<std::uint8_t>(random());
        }
        auto r = DecodePage(bad, book::ManifestIds{}, "text/ch1.xhtml");
        if (!r) {
            EXPECT_LE(ReportedOffset(r.Error()), bad.size());
            ++errors;
        }
    }
    // At least one round must fail, which proves the error path was reached; damaged input that
    // still decodes is allowed.
    EXPECT_GT(errors, 0u);
}

TEST(TokenDecoder, NumbersAndReaderAttributesInMetadata) {
    // <package %minimum_level=0 %guid="g" href=book link>
    const std::string meta = std::string(
        "\0\x03\x01\x04\xEF\xBF\xBF\x01\x03\x02g\x07\x04\x02"
        "c1\0",
        17);
    book::ManifestIds ids;
    ids.add("text/c 1.xhtml", "c1");
    auto r = DecodeMetadata(Bytes(meta), ids);
    ASSERT_TRUE(r) << r.Error().reason;
    // The percent-prefixed reader attributes come out with the "ms--" prefix, and the link
    // resolves through the manifest to the href, with its space encoded as %20.
    EXPECT_EQ(r.Value(),
              "<package ms--minimum_level=\"0\" ms--guid=\"g\" href=\"text/c%201.xhtml\" />");

    // a link needs at least its kind character
    auto empty = DecodeMetadata(Bytes(std::string("\0\x03\x01\x07\x01\0", 6)), ids);
    ASSERT_FALSE(empty);
    // Equality rather than a search, so both the offset and the wording are pinned.
    EXPECT_EQ(empty.Error().reason, "at byte 4: invalid length 0");
}

}  // namespace
}  // namespace vellumar::lit
