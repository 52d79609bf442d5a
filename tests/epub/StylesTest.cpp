/*
 * Tests the CSS side of the reader: the cascade that decides the few layout facts LIT keeps, the
 * rewriting of sheets for LIT, the scanner of references, and the following of @import. A
 * BookStyles reads and caches files from a BookFileSource for the whole book. A PageStyles is made
 * for each page on top of it, is given linked and inline sheets, and then computes each
 * StyledElement from its parent's ComputedStyle, outermost first. StyleOf and StyleFromLink build
 * such chains of elements by hand. Files stands in for the archive and counts every path asked
 * for. The limits on import depth, rule count and matching work are reported as Unsafe
 * ProblemErrors.
 */
#include <gtest/gtest.h>

#include <map>

#include "epub/Problem.h"
#include "epub/Styles.h"
#include "epub/css/LitStylesheet.h"
#include "epub/css/Scanner.h"

namespace vellumar::epub {
namespace {

// The expected block, page-break-before, page-break-after and preserve-space flags, and the
// text-transform, of the last element in a chain.
struct Expect {
    bool block;
    bool before;
    bool after;
    bool pre;
    TextTransform transform;
};

// Computes the style of `chain` (outermost first; each "name.class#id") under
// `css`, the last element carrying `inlineStyle`.
ComputedStyle StyleOf(const std::string& css, const std::vector<std::string>& chain,
                      const std::string& inlineStyle = "") {
    // The source returns nothing for any path, so only the inline `css` can style the chain.
    BookStyles book([](const std::string&) { return std::optional<std::string>(); });
    PageStyles page(book, "page.xhtml");
    page.AddInline(css);
    // All three vectors are sized before the loop and never grow. The pointers stored in each
    // StyledElement, to its attributes and to the previous element, therefore stay valid.
    std::vector<std::vector<book::Attribute>> attributes(chain.size());
    std::vector<std::string> names(chain.size());
    std::vector<StyledElement> elements(chain.size());
    ComputedStyle style;
    for (std::size_t i = 0; i < chain.size(); ++i) {
        std::string description = chain[i];
        // The id is split off first and then the class, so a description reads "name.class#id",
        // for example "div.chapter#x".
        if (auto hash = description.find('#'); hash != std::string::npos) {
            attributes[i].push_back({"id", description.substr(hash + 1)});
            description = description.substr(0, hash);
        }
        if (auto dot = description.find('.'); dot != std::string::npos) {
            // " other" is added so that class selectors must match one class among several.
            attributes[i].push_back({"class", description.substr(dot + 1) + " other"});
            description = description.substr(0, dot);
        }
        names[i] = description;
        // Each element's parent is the one before it. The last value is true only for the
        // outermost element, which is what the one-element p:first-child case relies on.
        elements[i] = {names[i], &attributes[i], i > 0 ? &elements[i - 1] : nullptr, i == 0};
        // Each style is computed from the previous one, the parent's. The inline style goes to the
        // last element only.
        style = page.Compute(elements[i], style, i + 1 == chain.size() ? inlineStyle : "");
    }
    return style;
}

TEST(StylesTest, CascadeDecidesTheFactsLitCarries) {
    using T = TextTransform;
    struct Case {
        std::string css;
        std::vector<std::string> chain;
        std::string inlineStyle;
        Expect expect;
    };
    const std::vector<Case> cases = {
        // HTML defaults.
        {"", {"body", "p"}, "", {true, false, false, false, T::None}},
        {"", {"p", "span"}, "", {false, false, false, false, T::None}},
        {"", {"pre", "code"}, "", {false, false, false, true, T::None}},
        // Class, id and type selectors; later and more specific rules win.
        {".chapter { page-break-before: always }",
         {"body", "div.chapter"},
         "",
         {true, true, false, false, T::None}},
        {"div { display: inline } #x { display: block }",
         {"body", "div#x"},
         "",
         {true, false, false, false, T::None}},
        {"#x { display: block } div { display: inline }",
         {"body", "div#x"},
         "",
         {true, false, false, false, T::None}},
        {"span.box { display: inline-block; break-after: page }",
         {"p", "span.box"},
         "",
         {false, false, true, false, T::None}},
        {"h1 { page-break-after: avoid }",
         {"body", "h1"},
         "",
         {true, false, false, false, T::None}},
        // Descendant and child combinators.
        {"div.poem p { white-space: pre-wrap }",
         {"div.poem", "blockquote", "p"},
         "",
         {true, false, false, true, T::None}},
        {"div.poem > p { white-space: pre }",
         {"div.poem", "blockquote", "p"},
         "",
         {true, false, false, false, T::None}},
        // Inherited properties reach the children; others do not.
        {".shout { text-transform: uppercase; page-break-before: right }",
         {"div.shout", "span"},
         "",
         {false, false, false, false, T::Uppercase}},
        // The style attribute beats rules, !important beats it.
        {"p { text-transform: lowercase }",
         {"body", "p"},
         "text-transform: capitalize",
         {true, false, false, false, T::Capitalize}},
        {"p { text-transform: lowercase !important }",
         {"body", "p"},
         "text-transform: none",
         {true, false, false, false, T::Lowercase}},
        // @media print and unknown selectors are left out; comments and
        // @font-face do not confuse the parser.
        {"@media print { p { display: inline } } /* p {display:inline} */ "
         "@font-face { src: url(a.ttf) } p:hover { display: inline } p + p { display: inline }",
         {"body", "p"},
         "",
         {true, false, false, false, T::None}},
        {"@media screen { p.note { display: inline } }",
         {"body", "p.note"},
         "",
         {false, false, false, false, T::None}},
        {"p:first-child { page-break-before: always }",
         {"p"},
         "",
         {true, true, false, false, T::None}},
        // Comment markers, braces and commas inside strings are text.
        {"p::after { content: \"/*\" } p { display: inline } q { content: \"*/\" }",
         {"body", "p"},
         "",
         {false, false, false, false, T::None}},
        {"p::after { content: \"}\" } p[title=\"a,b\"], q { display: inline }",
         {"body", "q"},
         "",
         {false, false, false, false, T::None}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.css + " | " + c.inlineStyle);
        const ComputedStyle s = StyleOf(c.css, c.chain, c.inlineStyle);
        EXPECT_EQ(s.element.block, c.expect.block);
        EXPECT_EQ(s.element.pageBreakBefore, c.expect.before);
        EXPECT_EQ(s.element.pageBreakAfter, c.expect.after);
        EXPECT_EQ(s.element.preserveSpace, c.expect.pre);
        EXPECT_EQ(s.transform, c.expect.transform);
    }
}

TEST(StylesTest, StylesheetForLitDropsFontsAndImports) {
    const std::string out = StylesheetForLit(
        "@import url(other.css);\n@font-face { font-family: X; src: url(x.otf) }\n"
        "p { margin: 0 } @media screen { h1 { color: red } }",
        "style.css");
    EXPECT_EQ(out.find("@import"), std::string::npos);
    EXPECT_EQ(out.find("font-face"), std::string::npos);
    EXPECT_EQ(out.find("x.otf"), std::string::npos);
    EXPECT_NE(out.find("p { margin: 0 }"), std::string::npos);
    EXPECT_NE(out.find("@media screen { h1 { color: red } }"), std::string::npos);

    // Fonts inside @media go too; "@import" inside a string is text.
    const std::string nested = StylesheetForLit(
        "@media screen { @font-face { src: url(y.otf) } p::before { content: \"@import\" } }",
        "style.css");
    EXPECT_EQ(nested.find("y.otf"), std::string::npos);
    EXPECT_NE(nested.find("p::before { content: \"@import\" }"), std::string::npos);

    // Addresses that leave the book are made "none"; the book's own and
    // data: ones stay.
    EXPECT_EQ(StylesheetForLit("a { b: url(/etc/x.png) } c { d: URL( \"../../up.png\" ) no-repeat }"
                               " e { f: url(http://example.com/x.png) } g { h: url(in.png) }"
                               " i { j: url(data:image/png;base64,AA==) }",
                               "OEBPS/style.css"),
              "a { b: none } c { d: none no-repeat } e { f: none } g { h: url(in.png) }"
              " i { j: url(data:image/png;base64,AA==) }");
}

// What a stylesheet names is what a reader would load: the check of the
// hand-off to calibre and the pictures we carry both rest on it.
TEST(StylesTest, ReferencesAreReadAsReadersReadThem) {
    struct Case {
        std::string css;
        std::vector<std::string> references;
    };
    // References come back in the order they appear in the text, from url() values and from
    // @import, whether quoted or not.
    const std::vector<Case> cases = {
        {"p { background: url( \"a b.png\" ) } q { list-style: URL(c.gif) }", {"a b.png", "c.gif"}},
        {"@import \"a.css\"; @IMPORT 'b.css' screen; @import url(c.css);",
         {"a.css", "b.css", "c.css"}},
        // Escapes are decoded, in the address and in "url" itself.
        {"p { background: url(\"\\2f etc/x.png\") } q { b: \\75 rl(file:///y) }",
         {"/etc/x.png", "file:///y"}},
        // Inside an address without quotes, comment markers and ';' are text.
        {"p { background: url(/*/../home/a.png) } q { b: url(x;y{z) }",
         {"/*/../home/a.png", "x;y{z"}},
        // Strings, comments and other functions name nothing.
        {"p::after { content: \"url(x)\" } /* url(y) */ q { b: my-url(z) }", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.css);
        EXPECT_EQ(css::References(c.css), c.references);
    }
}

// A book's files for BookStyles, recording which paths were asked for.
struct Files {
    // File texts by path. Paths missing from `texts` read as absent.
    std::map<std::string, std::string> texts;
    // How often each path was asked for, counting requests for paths that are absent.
    std::map<std::string, int> asked;

    BookFileSource Source() {
        // The lambda captures `this`, so the Files must outlive every BookStyles built from it. It
        // reads `texts` at call time, so files added later are seen.
        return [this](const std::string& path) -> std::optional<std::string> {
            ++asked[path];
            auto it = texts.find(path);
            return it == texts.end() ? std::nullopt : std::optional(it->second);
        };
    }
};

// The style of one element (`name` with class `cls`, in a body) on a page
// that links `path`.
ComputedStyle StyleFromLink(BookStyles& book, const std::string& path, const std::string& name,
                            const std::string& cls) {
    PageStyles page(book, "OEBPS/text/page.xhtml");
    page.AddLinked(path);
    const std::vector<book::Attribute> attributes = {{"class", cls}};
    const StyledElement body{"body", nullptr, nullptr, true};
    const StyledElement element{name, &attributes, &body, true};
    // The body is computed from an empty style and the element from the body's style.
    return page.Compute(element, page.Compute(body, {}, ""), "");
}

TEST(StylesTest, ImportsAreFollowedInsideTheBookOnly) {
    Files files;
    // main.css imports, in order: a sheet in a subfolder; a screen sheet above css/; a print
    // sheet; an absolute path; a remote address; a path leaving the archive; a file: address; and,
    // after its rules, late.css.
    files.texts = {
        {"OEBPS/css/main.css",
         "@charset \"utf-8\"; @import url(\"base/a.css\"); @import \"../top.css\" screen;\n"
         "@import url(print.css) print; @import url(/etc/passwd); @import "
         "url(http://example.com/x.css);\n@import url(../../../outside.css); @import "
         "url(file:///etc/hosts);\n"
         ".own { display: inline } .mine { white-space: pre }\n"
         "@import url(late.css);"},
        // Loops back to the sheet that imported it.
        {"OEBPS/css/base/a.css", "@import 'b.css'; .own, .a { display: block }"},
        {"OEBPS/css/base/b.css", "@import url(../main.css); .b, .top { white-space: pre }"},
        {"OEBPS/top.css", ".top { white-space: normal } .mine { white-space: normal }"},
        {"OEBPS/css/print.css", ".print { display: inline }"},
        {"OEBPS/css/late.css", ".late { display: inline }"},
    };
    BookStyles book(files.Source());
    // The list is deepest first: b.css, then a.css, which imports it, then top.css. main.css
    // itself is not listed, although b.css imports it back, so the loop is cut.
    EXPECT_EQ(book.ImportsOf("OEBPS/css/main.css"),
              (std::vector<std::string>{"OEBPS/css/base/b.css", "OEBPS/css/base/a.css",
                                        "OEBPS/top.css"}));
    // Nothing outside the book, for another medium or after the rules was
    // asked for.
    for (const auto& [path, count] : files.asked) {
        // Every path asked for exists in the book, and each was asked for once, so none of the
        // outside addresses reached the source.
        EXPECT_NE(files.texts.count(path), 0U) << path;
        EXPECT_EQ(count, 1) << path;
    }
    EXPECT_EQ(files.asked.count("OEBPS/css/print.css"), 0U);
    EXPECT_EQ(files.asked.count("OEBPS/css/late.css"), 0U);

    // Imported rules come first: the sheet's own win over them, a later
    // import over an earlier one.
    EXPECT_FALSE(StyleFromLink(book, "OEBPS/css/main.css", "div", "own").element.block);
    EXPECT_TRUE(StyleFromLink(book, "OEBPS/css/main.css", "span", "a").element.block);
    EXPECT_TRUE(StyleFromLink(book, "OEBPS/css/main.css", "p", "b").element.preserveSpace);
    // b.css makes .top pre and top.css, imported later, makes it normal. The later import wins.
    EXPECT_FALSE(StyleFromLink(book, "OEBPS/css/main.css", "p", "top").element.preserveSpace);
    // top.css makes .mine normal, but main.css's own rule makes it pre and wins.
    EXPECT_TRUE(StyleFromLink(book, "OEBPS/css/main.css", "p", "mine").element.preserveSpace);
    // print.css was never loaded, so the div keeps the HTML default of block.
    EXPECT_TRUE(StyleFromLink(book, "OEBPS/css/main.css", "div", "print").element.block);

    // Every file is read once for the book, however many pages use it.
    for (const auto& [path, count] : files.asked) {
        EXPECT_EQ(count, 1) << path;
    }
    std::vector<std::string> read;
    // The files read are listed in sorted path order, and the sheet that was linked is included.
    for (const auto& [path, text] : book.Files()) {
        read.push_back(path);
    }
    EXPECT_EQ(read, (std::vector<std::string>{"OEBPS/css/base/a.css", "OEBPS/css/base/b.css",
                                              "OEBPS/css/main.css", "OEBPS/top.css"}));
}

TEST(StylesTest, ImportChainsStopAtTheirDepth) {
    Files files;
    // The chain s0, s1, and so on runs four files past the limit. Each file imports the next one
    // and has a rule of its own.
    const int length = kMaxImportDepth + 4;
    for (int i = 0; i < length; ++i) {
        files.texts["s" + std::to_string(i) + ".css"] = "@import url(s" + std::to_string(i + 1) +
                                                        ".css); .c" + std::to_string(i) +
                                                        " { display: inline }";
    }
    BookStyles book(files.Source());
    const std::vector<std::string> imports = book.ImportsOf("s0.css");
    // Starting from s0, exactly kMaxImportDepth imports are followed, deepest first. With a limit
    // of 3, the list would be s3, s2, s1.
    ASSERT_EQ(imports.size(), static_cast<std::size_t>(kMaxImportDepth));
    EXPECT_EQ(imports.front(), "s" + std::to_string(kMaxImportDepth) + ".css");
    EXPECT_EQ(imports.back(), "s1.css");

    // A <style> element's imports are relative to its page.
    files.texts["OEBPS/text/extra.css"] = "@import url(../../s0.css);";
    // extra.css is at depth 1 and s0.css at depth 2, so sN sits at depth N+2. The deepest file
    // within the limit is therefore kMaxImportDepth-2.
    EXPECT_EQ(book.ImportsOf("OEBPS/text/page.xhtml", "@import 'extra.css'; p { x: y }").front(),
              "s" + std::to_string(kMaxImportDepth - 2) + ".css");
}

TEST(StylesTest, HostileStylesheetsAreRefusedQuickly) {
    // Far more rules than any book holds, as one selector list and as rules.
    std::string list;
    // 150,000 selectors in a single rule. The expected reason shows that each selector counts as a
    // rule against the 100,000 limit.
    for (int i = 0; i < 150'000; ++i) {
        list += "p.c" + std::to_string(i) + ",";
    }
    list += "p { display: block }";
    std::string rules;
    // 60,000 rules. The same text is used both linked and inline, giving 120,000 on one page.
    for (int i = 0; i < 60'000; ++i) {
        rules += "p { display: block }\n";
    }
    struct Case {
        std::string name;
        std::string sheet;      // linked
        std::string inlineCss;  // in a <style> of each page
        int elements;           // <p> elements on each of two pages
        std::string reason;
    };
    const std::vector<Case> cases = {
        {"one long selector list", list, "", 1, "hold more than 100000 rules"},
        {"linked and inline together", rules, rules, 1, "hold more than 100000 rules"},
        {"every element against every rule", rules, "", 5'000, "take too long to apply"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Files files;
        files.texts["s.css"] = c.sheet;
        BookStyles book(files.Source());
        const std::vector<book::Attribute> none;
        const StyledElement body{"body", nullptr, nullptr, true};
        // The refusal may be thrown while sheets are added or while styles are computed. Either
        // way it must carry the Unsafe kind and the expected reason.
        try {
            for (int pageNumber = 0; pageNumber < 2; ++pageNumber) {
                PageStyles page(book, "page.xhtml");
                page.AddLinked("s.css");
                page.AddInline(c.inlineCss);
                for (int i = 0; i < c.elements; ++i) {
                    page.Compute({"p", &none, &body, i == 0}, {}, "");
                }
            }
            // Reached only when two full pages were styled without a ProblemError.
            ADD_FAILURE() << "not refused";
        } catch (const ProblemError& error) {
            EXPECT_EQ(error.problem().kind, Problem::Kind::Unsafe);
            EXPECT_NE(std::string(error.what()).find(c.reason), std::string::npos) << error.what();
        }
    }
}

TEST(StylesTest, SmallCapitalsFromEitherPropertyAreInherited) {
    struct Case {
        std::string css;
        SmallCaps expected;
    };
    // The shorthand with small-caps among other values still counts. font-variant: normal on the
    // span resets the value. oldstyle-nums on the span leaves the inherited small capitals in
    // place.
    const std::vector<Case> cases = {
        {".sc { font-variant: small-caps }", SmallCaps::LowerCase},
        {".sc { font-variant: oldstyle-nums small-caps }", SmallCaps::LowerCase},
        {".sc { font-variant-caps: all-small-caps }", SmallCaps::AllLetters},
        {".sc { font-variant: small-caps } span { font-variant: normal }", SmallCaps::None},
        {".sc { font-variant: small-caps } span { font-variant: oldstyle-nums }",
         SmallCaps::LowerCase},
        {"", SmallCaps::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.css);
        // The class is set on the outer <p>, so each expected value has to reach the span through
        // an <em>.
        EXPECT_EQ(StyleOf(c.css, {"p.sc", "em", "span"}).smallCaps, c.expected);
    }
}

}  // namespace
}  // namespace vellumar::epub
