#include "lit/markup/TokenMap.h"

#include <gtest/gtest.h>

namespace vellumar::lit {
namespace {

TEST(TokenMap, HtmlNumbersBothWays) {
    const TokenMap& map = HtmlTokenMap();
    const std::pair<const char*, std::uint32_t> tags[] = {{"a", 3},     {"body", 16}, {"h1", 42},
                                                          {"html", 50}, {"p", 74},    {"wbr", 107}};
    for (const auto& [name, number] : tags) {
        EXPECT_EQ(map.tagNumber(name), number) << name;
        EXPECT_EQ(map.tagName(number), name) << name;
    }
    EXPECT_FALSE(map.tagNumber("section"));
    EXPECT_FALSE(map.tagName(0));
    EXPECT_FALSE(map.tagName(108));

    // Shared numbers hold on every tag; a tag's own numbers only there.
    EXPECT_EQ(map.attributeNumber(std::nullopt, "class"), 0x83EAu);
    EXPECT_EQ(map.attributeNumber(74u, "id"), 0x83EBu);
    const auto aHref = map.attributeNumber(3u, "href");
    const auto linkHref = map.attributeNumber(60u, "href");
    ASSERT_TRUE(aHref && linkHref);
    EXPECT_NE(*aHref, *linkHref);
    EXPECT_EQ(map.attributeName(3u, *aHref), "href");
    EXPECT_FALSE(map.attributeNumber(std::nullopt, "href"));
    EXPECT_FALSE(map.attributeNumber(74u, "data-x"));
    EXPECT_EQ(map.attributeName(74u, 0x83EA), "class");
}

TEST(TokenMap, OpfHasTwoNumbersForHrefAndWritesTheLater) {
    const TokenMap& map = OpfTokenMap();
    EXPECT_EQ(map.tagNumber("package"), 1u);
    EXPECT_EQ(map.tagNumber("dc:Title"), 2u);
    EXPECT_EQ(map.tagNumber("reference"), 41u);
    EXPECT_EQ(map.attributeNumber(std::nullopt, "href"), 7u);
    EXPECT_EQ(map.attributeName(std::nullopt, 1), "href");
    EXPECT_EQ(map.attributeName(std::nullopt, 7), "href");
    EXPECT_EQ(map.attributeNumber(1u, "%guid"), 3u);
    EXPECT_FALSE(map.tagNumber("p"));
}

}  // namespace
}  // namespace vellumar::lit
