#include <gtest/gtest.h>

#include "epub/Paths.h"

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
        std::string fragment = "unset";
        EXPECT_EQ(Resolve(c.from, c.href, &fragment), c.path);
        if (c.path) {
            EXPECT_EQ(fragment, c.fragment);
        }
    }
}

}  // namespace
}  // namespace vellumar::epub
