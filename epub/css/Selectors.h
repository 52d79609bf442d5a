#pragma once
// Selectors as the cascade evaluates them: type, class, id, attribute
// presence, equality and word (~=), :first-child, and the descendant and
// child combinators. Anything else makes the whole selector unknown, so its
// rule never matches; that errs towards the defaults of HTML.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "epub/Styles.h"

namespace vellumar::epub::css {

struct AttributeTest {
    std::string name;
    std::optional<std::string> value;
    bool word = false;  // ~= : one of the blank-separated words
};

struct Compound {
    std::string tag;  // "" matches any element
    std::string id;
    std::vector<std::string> classes;
    std::vector<AttributeTest> attributes;
    bool firstChild = false;
    bool childOf = false;  // joined to the compound before it by '>' (else by blanks)
};

struct Selector {
    std::vector<Compound> compounds;  // leftmost first, never empty
    std::uint32_t specificity = 0;    // ids, classes and tags, a byte each
};

// Selectors longer than this are left out: no book needs them, and they
// make matching dearer.
constexpr std::size_t kMaxCompounds = 8;

// One selector of a list (comments removed); nullopt for what the cascade
// does not evaluate.
std::optional<Selector> ParseSelector(std::string_view text);

// Whether `selector` matches `element`. Every compound tried costs one step
// of `budget`; once it is spent the answer is false.
bool Matches(const Selector& selector, const StyledElement& element, std::int64_t& budget);

// The value of the element's attribute `name`, or null.
const std::string* FindAttribute(const StyledElement& element, std::string_view name);

// The blank-separated words of an attribute value such as class.
std::vector<std::string_view> Words(std::string_view value);

}  // namespace vellumar::epub::css
