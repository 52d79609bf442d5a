#include "epub/Styles.h"

#include <algorithm>
#include <array>
#include <tuple>
#include <unordered_map>
#include "base/AsciiCase.h"

namespace vellumar::epub {

namespace {

enum class Property : std::uint8_t { Block, BreakBefore, BreakAfter, Preserve, Transform };
constexpr std::size_t kPropertyCount = 5;

struct Declaration {
    Property property;
    std::uint8_t value;  // bool, or a TextTransform
    bool important;
};

struct AttributeTest {
    std::string name;
    std::optional<std::string> value;
    bool word = false;  // ~= : one of the space-separated words
};

struct Compound {
    std::string tag;  // "" matches any element
    std::string id;
    std::vector<std::string> classes;
    std::vector<AttributeTest> attributes;
    bool firstChild = false;
    bool childOf = false;  // joined to the compound before it by '>' (else by a space)
};

struct Rule {
    std::vector<Compound> compounds;  // leftmost first
    std::vector<Declaration> declarations;
    std::uint32_t specificity = 0;
    std::uint32_t order = 0;
};

// Selectors longer than this are left out; with the step budget below this
// keeps matching cheap on hostile pages.
constexpr std::size_t kMaxCompounds = 8;
constexpr int kMatchBudget = 4096;

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && IsSpace(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && IsSpace(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

std::string WithoutComments(std::string_view css) {
    std::string out;
    out.reserve(css.size());
    for (std::size_t i = 0; i < css.size(); ++i) {
        if (css[i] == '/' && i + 1 < css.size() && css[i + 1] == '*') {
            const std::size_t end = css.find("*/", i + 2);
            if (end == std::string_view::npos) {
                break;
            }
            i = end + 1;
            out += ' ';
            continue;
        }
        out += css[i];
    }
    return out;
}

// Splits `text` at `separator` where it stands outside quotes, brackets and
// parentheses.
std::vector<std::string_view> SplitTop(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    int depth = 0;
    char quote = 0;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quote != 0) {
            if (c == '\\') {
                ++i;
            } else if (c == quote) {
                quote = 0;
            }
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '(' || c == '[') {
            ++depth;
        } else if ((c == ')' || c == ']') && depth > 0) {
            --depth;
        } else if (c == separator && depth == 0) {
            parts.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    parts.push_back(text.substr(start));
    return parts;
}

// The end of the block whose '{' is at `open`: the index of its '}', or the
// text's size when it is not closed.
std::size_t BlockEnd(std::string_view css, std::size_t open) {
    int depth = 0;
    char quote = 0;
    for (std::size_t i = open; i < css.size(); ++i) {
        const char c = css[i];
        if (quote != 0) {
            if (c == '\\') {
                ++i;
            } else if (c == quote) {
                quote = 0;
            }
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '{') {
            ++depth;
        } else if (c == '}' && --depth == 0) {
            return i;
        }
    }
    return css.size();
}

std::optional<Declaration> ParseDeclaration(std::string_view text) {
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos) {
        return std::nullopt;
    }
    const std::string name = ascii::Lowered(Trimmed(text.substr(0, colon)));
    std::string value = ascii::Lowered(Trimmed(text.substr(colon + 1)));
    bool important = false;
    if (const std::size_t bang = value.find('!'); bang != std::string::npos) {
        important = Trimmed(std::string_view(value).substr(bang + 1)) == "important";
        value = std::string(Trimmed(std::string_view(value).substr(0, bang)));
    }
    auto make = [important](Property p, unsigned v) {
        return Declaration{p, static_cast<std::uint8_t>(v), important};
    };
    if (name == "display") {
        if (value == "inherit" || value.empty()) {
            return std::nullopt;
        }
        const bool inlineLike = value == "inline" || value.starts_with("inline-") ||
                                value == "initial" || value == "ruby" || value == "contents";
        return make(Property::Block, inlineLike ? 0 : 1);
    }
    if (name == "page-break-before" || name == "break-before" || name == "page-break-after" ||
        name == "break-after") {
        const bool breaks = value == "always" || value == "left" || value == "right" ||
                            value == "page" || value == "recto" || value == "verso";
        const bool before = name.ends_with("before");
        return make(before ? Property::BreakBefore : Property::BreakAfter, breaks ? 1 : 0);
    }
    if (name == "white-space") {
        if (value == "inherit" || value.empty()) {
            return std::nullopt;
        }
        return make(Property::Preserve,
                    value == "pre" || value == "pre-wrap" || value == "break-spaces" ? 1 : 0);
    }
    if (name == "text-transform") {
        TextTransform t = TextTransform::None;
        if (value == "uppercase") {
            t = TextTransform::Uppercase;
        } else if (value == "lowercase") {
            t = TextTransform::Lowercase;
        } else if (value == "capitalize") {
            t = TextTransform::Capitalize;
        } else if (value != "none" && value != "initial") {
            return std::nullopt;
        }
        return make(Property::Transform, static_cast<unsigned>(t));
    }
    return std::nullopt;
}

std::vector<Declaration> ParseDeclarations(std::string_view block) {
    std::vector<Declaration> out;
    for (std::string_view part : SplitTop(block, ';')) {
        if (auto d = ParseDeclaration(part)) {
            out.push_back(*d);
        }
    }
    return out;
}

bool IsNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || static_cast<unsigned char>(c) >= 0x80 || c == '\\';
}

std::string ReadName(std::string_view text, std::size_t& i) {
    const std::size_t start = i;
    while (i < text.size() && IsNameChar(text[i])) {
        i += text[i] == '\\' && i + 1 < text.size() ? 2 : 1;
    }
    std::string name(text.substr(start, i - start));
    name.erase(std::remove(name.begin(), name.end(), '\\'), name.end());
    return name;
}

// A compound selector such as "p.note#x[lang]:first-child"; nullopt for
// anything this cascade does not evaluate.
std::optional<Compound> ParseCompound(std::string_view text) {
    Compound c;
    std::size_t i = 0;
    if (i < text.size() && text[i] == '*') {
        ++i;
    } else if (i < text.size() && IsNameChar(text[i])) {
        c.tag = ascii::Lowered(ReadName(text, i));
        if (i < text.size() && text[i] == '|') {
            return std::nullopt;  // namespaced type selector
        }
    }
    while (i < text.size()) {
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
            const std::size_t close = text.find(']', i);
            if (close == std::string_view::npos) {
                return std::nullopt;
            }
            std::string_view inside = Trimmed(text.substr(i, close - i));
            i = close + 1;
            AttributeTest test;
            const std::size_t eq = inside.find('=');
            if (eq == std::string_view::npos) {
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
                if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
                    value.back() == value.front()) {
                    value = value.substr(1, value.size() - 2);
                }
                test.name = ascii::Lowered(Trimmed(name));
                test.value = std::string(value);
            }
            if (test.name.empty() || test.name.find('|') != std::string::npos) {
                return std::nullopt;
            }
            c.attributes.push_back(std::move(test));
        } else if (c0 == ':') {
            std::string pseudo = ascii::Lowered(ReadName(text, i));
            if (pseudo != "first-child") {
                return std::nullopt;
            }
            c.firstChild = true;
        } else {
            return std::nullopt;
        }
    }
    return c;
}

std::optional<Rule> ParseSelector(std::string_view text) {
    Rule rule;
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
        if (text[i] == '>') {
            if (child || rule.compounds.empty()) {
                return std::nullopt;
            }
            child = true;
            ++i;
            continue;
        }
        if (text[i] == '+' || text[i] == '~') {
            return std::nullopt;
        }
        std::size_t end = i;
        char quote = 0;
        int bracket = 0;
        while (end < text.size()) {
            const char c = text[end];
            if (quote != 0) {
                quote = c == quote ? 0 : quote;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '[') {
                ++bracket;
            } else if (c == ']') {
                --bracket;
            } else if (bracket == 0 && (IsSpace(c) || c == '>' || c == '+' || c == '~')) {
                break;
            }
            ++end;
        }
        auto compound = ParseCompound(text.substr(i, end - i));
        if (!compound) {
            return std::nullopt;
        }
        compound->childOf = child;
        child = false;
        ids += compound->id.empty() ? 0 : 1;
        classes +=
            static_cast<std::uint32_t>(compound->classes.size() + compound->attributes.size()) +
            (compound->firstChild ? 1 : 0);
        tags += compound->tag.empty() ? 0 : 1;
        rule.compounds.push_back(std::move(*compound));
        i = end;
    }
    if (rule.compounds.empty() || child || rule.compounds.size() > kMaxCompounds) {
        return std::nullopt;
    }
    rule.specificity =
        std::min(ids, 255U) << 16 | std::min(classes, 255U) << 8 | std::min(tags, 255U);
    return rule;
}

const std::string* FindAttribute(const StyledElement& e, std::string_view name) {
    if (e.attributes == nullptr) {
        return nullptr;
    }
    for (const lit::Attribute& a : *e.attributes) {
        if (a.name == name) {
            return &a.value;
        }
    }
    return nullptr;
}

bool HasWord(std::string_view words, std::string_view word) {
    std::size_t i = 0;
    while (i < words.size()) {
        while (i < words.size() && IsSpace(words[i])) {
            ++i;
        }
        std::size_t end = i;
        while (end < words.size() && !IsSpace(words[end])) {
            ++end;
        }
        if (end > i && words.substr(i, end - i) == word) {
            return true;
        }
        i = end;
    }
    return false;
}

bool MatchCompound(const Compound& c, const StyledElement& e) {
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
        if (test.value && (test.word ? !HasWord(*value, *test.value) : *value != *test.value)) {
            return false;
        }
    }
    return true;
}

bool MatchFrom(const Rule& rule, std::size_t index, const StyledElement& e, int& budget) {
    if (--budget < 0 || !MatchCompound(rule.compounds[index], e)) {
        return false;
    }
    if (index == 0) {
        return true;
    }
    if (rule.compounds[index].childOf) {
        return e.parent != nullptr && MatchFrom(rule, index - 1, *e.parent, budget);
    }
    for (const StyledElement* p = e.parent; p != nullptr && budget > 0; p = p->parent) {
        if (MatchFrom(rule, index - 1, *p, budget)) {
            return true;
        }
    }
    return false;
}

bool MediaApplies(std::string_view query) {
    const std::string q = ascii::Lowered(query);
    return q.empty() || q.find("screen") != std::string::npos || q.find("all") != std::string::npos;
}

bool IsBlockByDefault(std::string_view name) {
    static const std::array<std::string_view, 48> kBlocks = {
        "html",  "head",       "body",       "div",     "p",       "h1",     "h2",     "h3",
        "h4",    "h5",         "h6",         "ul",      "ol",      "li",     "dl",     "dt",
        "dd",    "blockquote", "pre",        "table",   "tr",      "td",     "th",     "thead",
        "tbody", "tfoot",      "caption",    "section", "article", "aside",  "header", "footer",
        "nav",   "figure",     "figcaption", "hr",      "address", "center", "form",   "fieldset",
        "main",  "hgroup",     "details",    "summary", "title",   "legend", "menu",   "dir"};
    return std::find(kBlocks.begin(), kBlocks.end(), name) != kBlocks.end();
}

bool PreservesByDefault(std::string_view name) {
    return name == "pre" || name == "listing" || name == "xmp" || name == "plaintext" ||
           name == "textarea";
}

}  // namespace

struct StyleSheetSet::Rules {
    // By the tag of the rightmost compound; "" for rules matching any tag.
    std::unordered_map<std::string, std::vector<Rule>> byTag;
    std::uint32_t next = 0;

    void AddBlock(std::string_view css, int nesting) {
        std::size_t i = 0;
        while (i < css.size()) {
            const std::size_t open = css.find_first_of("{;", i);
            if (open == std::string_view::npos) {
                return;
            }
            std::string_view prelude = Trimmed(css.substr(i, open - i));
            if (css[open] == ';') {  // @import, @charset, @namespace, or junk
                i = open + 1;
                continue;
            }
            const std::size_t close = BlockEnd(css, open);
            std::string_view block = css.substr(open + 1, close - open - 1);
            i = close + 1;
            if (prelude.starts_with('@')) {
                if (prelude.substr(0, 6) == "@media" && nesting < 4 &&
                    MediaApplies(prelude.substr(6))) {
                    AddBlock(block, nesting + 1);
                }
                continue;
            }
            const std::vector<Declaration> declarations = ParseDeclarations(block);
            if (declarations.empty()) {
                continue;
            }
            for (std::string_view selector : SplitTop(prelude, ',')) {
                if (auto rule = ParseSelector(selector)) {
                    rule->declarations = declarations;
                    rule->order = next++;
                    const std::string key = rule->compounds.back().tag;
                    byTag[key].push_back(std::move(*rule));
                }
            }
        }
    }
};

StyleSheetSet::StyleSheetSet() : m_rules(std::make_unique<Rules>()) {}
StyleSheetSet::~StyleSheetSet() = default;
StyleSheetSet::StyleSheetSet(StyleSheetSet&&) noexcept = default;
StyleSheetSet& StyleSheetSet::operator=(StyleSheetSet&&) noexcept = default;

void StyleSheetSet::Add(std::string_view css) {
    const std::string clean = WithoutComments(css);
    m_rules->AddBlock(clean, 0);
}

ComputedStyle StyleSheetSet::Compute(const StyledElement& element, const ComputedStyle& parent,
                                     std::string_view styleAttribute) const {
    // The winning declaration of each property: (important, inline, specificity, order).
    using Rank = std::tuple<bool, bool, std::uint32_t, std::uint32_t>;
    std::array<std::optional<std::pair<Rank, std::uint8_t>>, kPropertyCount> best;
    auto offer = [&best](const Declaration& d, const Rank& rank) {
        auto& slot = best[static_cast<std::size_t>(d.property)];
        if (!slot || slot->first <= rank) {
            slot = std::make_pair(rank, d.value);
        }
    };
    int budget = kMatchBudget;
    for (const std::string& key : {std::string(), std::string(element.name)}) {
        auto it = m_rules->byTag.find(key);
        if (it == m_rules->byTag.end()) {
            continue;
        }
        for (const Rule& rule : it->second) {
            if (MatchFrom(rule, rule.compounds.size() - 1, element, budget)) {
                for (const Declaration& d : rule.declarations) {
                    offer(d, Rank{d.important, false, rule.specificity, rule.order});
                }
            }
        }
    }
    if (!styleAttribute.empty()) {
        for (const Declaration& d : ParseDeclarations(WithoutComments(styleAttribute))) {
            offer(d, Rank{d.important, true, 0, 0});
        }
    }

    ComputedStyle out;
    auto value = [&best](Property p) -> std::optional<std::uint8_t> {
        const auto& slot = best[static_cast<std::size_t>(p)];
        return slot ? std::optional<std::uint8_t>(slot->second) : std::nullopt;
    };
    out.element.block = value(Property::Block).value_or(IsBlockByDefault(element.name)) != 0;
    out.element.pageBreakBefore = value(Property::BreakBefore).value_or(0) != 0;
    out.element.pageBreakAfter = value(Property::BreakAfter).value_or(0) != 0;
    out.element.preserveSpace =
        value(Property::Preserve)
            .value_or(parent.element.preserveSpace || PreservesByDefault(element.name)) != 0;
    out.transform = value(Property::Transform)
                        ? static_cast<TextTransform>(*value(Property::Transform))
                        : parent.transform;
    return out;
}

std::string StylesheetForLit(std::string_view css) {
    const std::string clean = WithoutComments(css);
    std::string out;
    std::size_t i = 0;
    while (i < clean.size()) {
        const std::size_t at = clean.find('@', i);
        if (at == std::string::npos) {
            out.append(clean, i, std::string::npos);
            break;
        }
        out.append(clean, i, at - i);
        const std::string_view rest = std::string_view(clean).substr(at);
        const bool fontFace = ascii::Lowered(rest.substr(0, 10)) == "@font-face";
        const bool import = ascii::Lowered(rest.substr(0, 7)) == "@import";
        if (!fontFace && !import) {
            out += '@';
            i = at + 1;
            continue;
        }
        const std::size_t stop = clean.find_first_of(import ? ";" : "{", at);
        if (stop == std::string::npos) {
            break;
        }
        i = (import ? stop : BlockEnd(clean, stop)) + 1;
    }
    return out;
}

}  // namespace vellumar::epub
