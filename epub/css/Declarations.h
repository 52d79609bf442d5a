#pragma once
// The declarations the cascade keeps: the few properties a LIT file carries
// (display, page breaks, white-space, text-transform, small capitals of
// font-variant and font-variant-caps); all others are
// dropped while parsing.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace vellumar::epub::css {

enum class Property : std::uint8_t {
    Block,
    BreakBefore,
    BreakAfter,
    Preserve,
    Transform,
    SmallCaps
};
constexpr std::size_t kPropertyCount = 6;

struct Declaration {
    Property property;
    std::uint8_t value;  // a bool, a TextTransform or a SmallCaps
    bool important;
};

// The declarations of a block or a style attribute (comments removed) that
// name one of the properties above with a value it understands.
std::vector<Declaration> ParseDeclarations(std::string_view block);

}  // namespace vellumar::epub::css
