/*
 * Checks the HTML and OPF token maps in both directions. Tag names map to numbers and back, and
 * unknown names or numbers give empty results. An attribute number is either shared by every tag,
 * and looked up with nullopt, or owned by one tag number. In the OPF map, two numbers decode to
 * one name, and encoding uses the later one.
 */
#include "lit/markup/TokenMap.h"

#include <gtest/gtest.h>

namespace vellumar::lit {
namespace {

TEST(TokenMap, HtmlNumbersBothWays) {
    const TokenMap& map = HtmlTokenMap();
    const std::pair<const char*, std::uint32_t> tags[] = {{"a", 3},     {"body", 16}, {"h1", 42},
                                                          {"html", 50}, {"p", 74},    {"wbr", 107}};
    for (const auto& [name, number] : tags) {
        EXPECT_EQ(map.TagNumber(name), number) << name;
        EXPECT_EQ(map.TagName(number), name) << name;
    }
    EXPECT_FALSE(map.TagNumber("section"));
    EXPECT_FALSE(map.TagName(0));
    // 108 is one past wbr, the highest number listed here, and 0 names no tag.
    EXPECT_FALSE(map.TagName(108));

    // Shared numbers hold on every tag; a tag's own numbers only there.
    EXPECT_EQ(map.AttributeNumber(std::nullopt, "class"), 0x83EAu);
    EXPECT_EQ(map.AttributeNumber(74u, "id"), 0x83EBu);
    const auto aHref = map.AttributeNumber(3u, "href");
    // Tag 60's own href number differs from the one for tag 3 ("a"); the same name has a separate
    // number on each tag that owns it.
    const auto linkHref = map.AttributeNumber(60u, "href");
    ASSERT_TRUE(aHref && linkHref);
    EXPECT_NE(*aHref, *linkHref);
    EXPECT_EQ(map.AttributeName(3u, *aHref), "href");
    // href has no shared number, so looking it up without a tag finds nothing; data-x has no
    // number at all.
    EXPECT_FALSE(map.AttributeNumber(std::nullopt, "href"));
    EXPECT_FALSE(map.AttributeNumber(74u, "data-x"));
    // A shared number resolves under any tag, here p (74).
    EXPECT_EQ(map.AttributeName(74u, 0x83EA), "class");
}

TEST(TokenMap, OpfHasTwoNumbersForHrefAndWritesTheLater) {
    const TokenMap& map = OpfTokenMap();
    EXPECT_EQ(map.TagNumber("package"), 1u);
    EXPECT_EQ(map.TagNumber("dc:Title"), 2u);
    EXPECT_EQ(map.TagNumber("reference"), 41u);
    EXPECT_EQ(map.AttributeNumber(std::nullopt, "href"), 7u);
    EXPECT_EQ(map.AttributeName(std::nullopt, 1), "href");
    // Both 1 and 7 decode to href, but the lookup by name returns 7.
    EXPECT_EQ(map.AttributeName(std::nullopt, 7), "href");
    EXPECT_EQ(map.AttributeNumber(1u, "%guid"), 3u);
    EXPECT_FALSE(map.TagNumber("p"));
}

}  // namespace
}  // namespace vellumar::lit
