#include <gtest/gtest.h>

#include "epub/Styles.h"
#include "epub/css/LitStylesheet.h"

namespace vellumar::epub {
namespace {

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
    BookStyles book([](const std::string&) { return std::optional<std::string>(); });
    PageStyles page(book, "page.xhtml");
    page.AddInline(css);
    std::vector<std::vector<lit::Attribute>> attributes(chain.size());
    std::vector<std::string> names(chain.size());
    std::vector<StyledElement> elements(chain.size());
    ComputedStyle style;
    for (std::size_t i = 0; i < chain.size(); ++i) {
        std::string description = chain[i];
        if (auto hash = description.find('#'); hash != std::string::npos) {
            attributes[i].push_back({"id", description.substr(hash + 1)});
            description = description.substr(0, hash);
        }
        if (auto dot = description.find('.'); dot != std::string::npos) {
            attributes[i].push_back({"class", description.substr(dot + 1) + " other"});
            description = description.substr(0, dot);
        }
        names[i] = description;
        elements[i] = {names[i], &attributes[i], i > 0 ? &elements[i - 1] : nullptr, i == 0};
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
        "p { margin: 0 } @media screen { h1 { color: red } }");
    EXPECT_EQ(out.find("@import"), std::string::npos);
    EXPECT_EQ(out.find("font-face"), std::string::npos);
    EXPECT_EQ(out.find("x.otf"), std::string::npos);
    EXPECT_NE(out.find("p { margin: 0 }"), std::string::npos);
    EXPECT_NE(out.find("@media screen { h1 { color: red } }"), std::string::npos);
}

}  // namespace
}  // namespace vellumar::epub
