/*
 * Parses CSS selectors into chains of compounds joined by descendant or child combinators, and
 * matches them against elements. Only type, class, id, attribute presence, equality and word
 * tests, and :first-child are supported. Any other syntax yields no selector, so that rule never
 * applies. Specificity is packed into one number for the cascade's ranking. Matching starts at the
 * rightmost compound and walks up through parents, with every compound attempt charged to the
 * caller's budget.
 */
#include "epub/css/Selectors.h"

#include <algorithm>

#include "base/AsciiCase.h"
#include "epub/css/Scanner.h"

namespace vellumar::epub::css {

namespace {

// The backslash counts as a name character, so escaped characters stay inside a name.
bool IsNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || static_cast<unsigned char>(c) >= 0x80 || c == '\\';
}

std::string ReadName(std::string_view text, std::size_t& i) {
    const std::size_t start = i;
    while (i < text.size() && IsNameChar(text[i])) {
        // An escape advances two characters. Backslashes are then removed rather than decoded, so
        // "a\.b" reads as "a.b".
        i += text[i] == '\\' && i + 1 < text.size() ? 2 : 1;
    }
    std::string name(text.substr(start, i - start));
    name.erase(std::remove(name.begin(), name.end(), '\\'), name.end());
    return name;
}

std::optional<AttributeTest> ParseAttributeTest(std::string_view inside) {
    AttributeTest test;
    // The test splits at the first '='. A '~' before it makes a word test. Any other operator
    // character before it refuses the whole selector.
    const std::size_t eq = inside.find('=');
    if (eq == std::string_view::npos) {
        // With no '=' this is a presence test. Names are lowercased, but values keep their case.
        test.name = ascii::Lowered(inside);
    } else {
        std::string_view name = inside.substr(0, eq);
        if (!name.empty() && name.back() == '~') {
            test.word = true;
            name.remove_suffix(1);
        } else if (!name.empty() && !IsNameChar(name.back())) {
            return std::nullopt;  // |= ^= $= *=
        }
        std::string_view value = Trimmed(inside.substr(eq + 1));
        // One pair of matching quotes is removed. Escapes in the value are left as written.
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
            value.back() == value.front()) {
            value = value.substr(1, value.size() - 2);
        }
        test.name = ascii::Lowered(Trimmed(name));
        test.value = std::string(value);
    }
    // An empty name or a namespaced one such as "ns|lang" is refused.
    if (test.name.empty() || test.name.find('|') != std::string::npos) {
        return std::nullopt;
    }
    return test;
}

// A compound selector such as "p.note#x[lang]:first-child".
std::optional<Compound> ParseCompound(std::string_view text) {
    Compound c;
    std::size_t i = 0;
    if (i < text.size() && text[i] == '*') {
        ++i;
    } else if (i < text.size() && IsNameChar(text[i])) {
        c.tag = ascii::Lowered(ReadName(text, i));
    }
    if (i < text.size() && text[i] == '|') {
        return std::nullopt;  // namespaced type selector
    }
    while (i < text.size()) {
        // Any character other than the four handled openers refuses the compound. This includes
        // "::before", whose name reads as empty.
        const char c0 = text[i++];
        if (c0 == '.') {
            std::string name = ReadName(text, i);
            if (name.empty()) {
                return std::nullopt;
            }
            c.classes.push_back(std::move(name));
        } else if (c0 == '#') {
            c.id = ReadName(text, i);
            if (c.id.empty()) {
                return std::nullopt;
            }
        } else if (c0 == '[') {
            // FindTop is used so that a ']' inside a quoted value does not close the test.
            const std::size_t close = FindTop(text, "]", i);
            if (close == std::string_view::npos) {
                return std::nullopt;
            }
            auto test = ParseAttributeTest(Trimmed(text.substr(i, close - i)));
            if (!test) {
                return std::nullopt;
            }
            c.attributes.push_back(std::move(*test));
            i = close + 1;
        } else if (c0 == ':') {
            if (ascii::Lowered(ReadName(text, i)) != "first-child") {
                return std::nullopt;
            }
            c.firstChild = true;
        } else {
            return std::nullopt;
        }
    }
    return c;
}

// The word of `value` at or after `i` ("" at the end), with `i` moved past it.
std::string_view NextWord(std::string_view value, std::size_t& i) {
    while (i < value.size() && IsSpace(value[i])) {
        ++i;
    }
    const std::size_t start = i;
    while (i < value.size() && !IsSpace(value[i])) {
        ++i;
    }
    return value.substr(start, i - start);
}

bool HasWord(std::string_view words, std::string_view word) {
    // An empty word never matches, so [class~=""] matches nothing.
    if (word.empty()) {
        return false;
    }
    std::size_t i = 0;
    while (i < words.size()) {
        if (NextWord(words, i) == word) {
            return true;
        }
    }
    return false;
}

bool MatchCompound(const Compound& c, const StyledElement& e) {
    // The tag, id, class words and attribute values are all compared case-sensitively against the
    // element.
    if (!c.tag.empty() && c.tag != e.name) {
        return false;
    }
    if (c.firstChild && !e.firstChild) {
        return false;
    }
    if (!c.id.empty()) {
        const std::string* id = FindAttribute(e, "id");
        if (id == nullptr || *id != c.id) {
            return false;
        }
    }
    if (!c.classes.empty()) {
        const std::string* classes = FindAttribute(e, "class");
        if (classes == nullptr) {
            return false;
        }
        for (const std::string& cls : c.classes) {
            if (!HasWord(*classes, cls)) {
                return false;
            }
        }
    }
    for (const AttributeTest& test : c.attributes) {
        const std::string* value = FindAttribute(e, test.name);
        if (value == nullptr) {
            return false;
        }
        // A test without a value only needs the attribute present. A word test needs one of its
        // blank-separated words equal to the value. Otherwise the whole value must be equal.
        if (test.value && (test.word ? !HasWord(*value, *test.value) : *value != *test.value)) {
            return false;
        }
    }
    return true;
}

bool MatchFrom(const Selector& selector, std::size_t index, const StyledElement& e,
               std::int64_t& budget) {
    // Every attempt costs one unit of budget, whether or not it matches.
    if (--budget < 0 || !MatchCompound(selector.compounds[index], e)) {
        return false;
    }
    if (index == 0) {
        return true;
    }
    // childOf on a compound means a '>' stood before it. The compound to its left must then match
    // the direct parent.
    if (selector.compounds[index].childOf) {
        return e.parent != nullptr && MatchFrom(selector, index - 1, *e.parent, budget);
    }
    // A descendant step tries every ancestor and backtracks. For "div p span" each ancestor p is
    // tried against its own ancestors for div, until one succeeds or the budget runs out.
    for (const StyledElement* p = e.parent; p != nullptr && budget > 0; p = p->parent) {
        if (MatchFrom(selector, index - 1, *p, budget)) {
            return true;
        }
    }
    return false;
}

}  // namespace

std::optional<Selector> ParseSelector(std::string_view text) {
    Selector selector;
    std::size_t i = 0;
    bool child = false;
    std::uint32_t ids = 0, classes = 0, tags = 0;
    while (i < text.size()) {
        while (i < text.size() && IsSpace(text[i])) {
            ++i;
        }
        if (i >= text.size()) {
            break;
        }
        // A '>' must come between two compounds, only once. A trailing '>' is refused below.
        if (text[i] == '>') {
            if (child || selector.compounds.empty()) {
                return std::nullopt;
            }
            child = true;
            ++i;
            continue;
        }
        // Sibling combinators are refused, and so is any selector longer than kMaxCompounds.
        if (text[i] == '+' || text[i] == '~' || selector.compounds.size() == kMaxCompounds) {
            return std::nullopt;
        }
        // A compound ends at a top-level blank or combinator, so "[title='a b']" stays whole.
        std::size_t end = FindTop(text, " \t\n\r\f>+~", i);
        end = end == std::string_view::npos ? text.size() : end;
        auto compound = ParseCompound(text.substr(i, end - i));
        if (!compound) {
            return std::nullopt;
        }
        compound->childOf = child;
        child = false;
        ids += compound->id.empty() ? 0 : 1;
        // Attribute tests and :first-child count with the classes.
        classes +=
            static_cast<std::uint32_t>(compound->classes.size() + compound->attributes.size()) +
            (compound->firstChild ? 1 : 0);
        tags += compound->tag.empty() ? 0 : 1;
        selector.compounds.push_back(std::move(*compound));
        i = end;
    }
    if (selector.compounds.empty() || child) {
        return std::nullopt;
    }
    // Each count is capped at 255 so it cannot carry into the next byte. "div#a .b > p" has ids 1,
    // classes 1 and tags 2, which gives 0x010102.
    selector.specificity =
        std::min(ids, 255U) << 16 | std::min(classes, 255U) << 8 | std::min(tags, 255U);
    return selector;
}

bool Matches(const Selector& selector, const StyledElement& element, std::int64_t& budget) {
    // Matching starts at the last compound. ParseSelector never returns a selector with no
    // compounds, which this index needs.
    return MatchFrom(selector, selector.compounds.size() - 1, element, budget);
}

// Returns the first attribute with exactly this name, or null when the element has no attribute
// list.
const std::string* FindAttribute(const StyledElement& element, std::string_view name) {
    if (element.attributes == nullptr) {
        return nullptr;
    }
    for (const book::Attribute& a : *element.attributes) {
        if (a.name == name) {
            return &a.value;
        }
    }
    return nullptr;
}

std::vector<std::string_view> Words(std::string_view value) {
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < value.size()) {
        // Blank runs produce no empty words. The views point into `value`.
        if (const std::string_view word = NextWord(value, i); !word.empty()) {
            words.push_back(word);
        }
    }
    return words;
}

}  // namespace vellumar::epub::css
