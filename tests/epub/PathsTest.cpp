/*
 * Checks the two directions of the book's link rules. Resolve turns an href, read relative to the
 * file that holds it, into a path inside the book and a percent-decoded fragment, or gives nothing
 * when the href leaves the book, names a scheme or is empty. RelativeHref of a PercentEncode'd
 * path must resolve back to that same path. Each table row is one traced case.
 */
#include <gtest/gtest.h>

#include "epub/Paths.h"
#include "lit/markup/ManifestIds.h"

namespace vellumar::epub {
namespace {

TEST(PathsTest, HrefsResolveFromTheirFileOrLeaveTheBook) {
    struct Case {
        std::string from, href;
        std::optional<std::string> path;
        std::string fragment;
    };
    const std::vector<Case> cases = {
        {"OEBPS/content.opf", "text/ch1.xhtml", "OEBPS/text/ch1.xhtml", ""},
        {"OEBPS/text/ch1.xhtml", "../images/a%20b.png", "OEBPS/images/a b.png", ""},
        {"OEBPS/text/ch1.xhtml", "./ch2.xhtml#note%201", "OEBPS/text/ch2.xhtml", "note 1"},
        {"OEBPS/text/ch1.xhtml", "#top", "OEBPS/text/ch1.xhtml", "top"},
        {"content.opf", "a//b/../c.xhtml", "a/c.xhtml", ""},
        {"OEBPS/content.opf", "../../etc/passwd", std::nullopt, ""},
        {"OEBPS/content.opf", "/etc/passwd", std::nullopt, ""},
        {"OEBPS/content.opf", "http://example.com/x.html", std::nullopt, ""},
        {"OEBPS/content.opf", "mailto:someone@example.com", std::nullopt, ""},
        {"OEBPS/content.opf", "", std::nullopt, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from + " + " + c.href);
        // Preset to a value no case expects, so a Resolve that forgets to write the fragment fails
        // the check. The fragment is checked only where a path is expected.
        std::string fragment = "unset";
        // Example "a//b/../c.xhtml" from "content.opf": the empty segment is dropped, ".." removes
        // "b", and the result is "a/c.xhtml".
        EXPECT_EQ(Resolve(c.from, c.href, &fragment), c.path);
        if (c.path) {
            EXPECT_EQ(fragment, c.fragment);
        }
    }
}

// Links the converter writes between files of the book (a page to the
// stylesheets it imports) are read back by the same rule as the book's own.
TEST(PathsTest, LinksWrittenBetweenFilesResolveBack) {
    struct Case {
        std::string from, path, href;
    };
    const std::vector<Case> cases = {
        {"OEBPS/text/ch1.xhtml", "OEBPS/text/style.css", "style.css"},
        {"OEBPS/text/ch1.xhtml", "OEBPS/css/a b.css", "../css/a%20b.css"},
        {"OEBPS/text/ch1.xhtml", "styles/x#1?.css", "../../styles/x%231%3f.css"},
        {"page.xhtml", "c:100%.css", "c%3a100%25.css"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from + " -> " + c.path);
        const std::string href = lit::RelativeHref(c.from, lit::PercentEncode(c.path));
        EXPECT_EQ(href, c.href);
        // The two-argument form takes no fragment out, so the round trip compares only the path.
        EXPECT_EQ(Resolve(c.from, href), c.path);
    }
}

}  // namespace
}  // namespace vellumar::epub
