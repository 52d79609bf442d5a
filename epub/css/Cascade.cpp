/*
 * Computes each element's style. For every property it finds the one winning declaration among the
 * appended sheets and the element's style attribute. Properties with no winner come from defaults
 * by element name or from the parent's computed style. Append keeps the sheets in cascade order.
 * Compute asks each sheet for candidate rules by element name, id and classes, and tests their
 * selectors against one matching budget per element. It ranks matches by importance, inline
 * origin, specificity and position. The matching cost is added to the caller's `work` counter.
 */
#include "epub/css/Cascade.h"

#include <algorithm>
#include <array>
#include <optional>
#include <tuple>

#include "epub/css/Scanner.h"

namespace vellumar::epub::css {

namespace {

// Element names that are blocks when no display declaration wins. This is a linear search, which
// is fine for 48 names.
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

// Names whose white space is kept when no white-space declaration wins and the parent does not
// already preserve it.
bool PreservesByDefault(std::string_view name) {
    return name == "pre" || name == "listing" || name == "xmp" || name == "plaintext" ||
           name == "textarea";
}

// The class words of the element, each once.
std::vector<std::string_view> ClassesOf(const StyledElement& element) {
    // The views point into the attribute's own string, so they stay valid only as long as the
    // element's attributes do.
    const std::string* value = FindAttribute(element, "class");
    if (value == nullptr) {
        return {};
    }
    std::vector<std::string_view> classes = Words(*value);
    // Sorting and then unique drops repeated class words, so "a b a" yields "a" and "b" once each.
    std::sort(classes.begin(), classes.end());
    classes.erase(std::unique(classes.begin(), classes.end()), classes.end());
    return classes;
}

}  // namespace

void Cascade::Append(std::shared_ptr<const StyleSheet> sheet) {
    // On the first append the recorded position is the index the sheet is about to take. For A, B,
    // A the vector becomes [null, B, A] and A's position moves from 0 to 2, so only its last place
    // counts.
    const auto [it, added] = m_positions.try_emplace(sheet.get(), m_sheets.size());
    if (!added) {
        m_sheets[it->second] = nullptr;
        it->second = m_sheets.size();
    }
    m_sheets.push_back(std::move(sheet));
}

ComputedStyle Cascade::Compute(const StyledElement& element, const ComputedStyle& parent,
                               std::string_view styleAttribute, std::uint64_t& work) const {
    // The winning declaration of each property: (important, inline,
    // specificity, sheet and rule position).
    using Rank = std::tuple<bool, bool, std::uint32_t, std::uint64_t>;
    // Slots are indexed by Property. Tuples compare member by member, so important beats normal,
    // then inline beats any sheet rule, then higher specificity, then later position.
    std::array<std::optional<std::pair<Rank, std::uint8_t>>, kPropertyCount> best;
    auto offer = [&best](const Declaration& d, const Rank& rank) {
        auto& slot = best[static_cast<std::size_t>(d.property)];
        // The comparison is "<=", so a later offer of equal rank replaces the earlier one. This
        // makes the last of two equal declarations in one rule or one style attribute win.
        if (!slot || slot->first <= rank) {
            slot = std::make_pair(rank, d.value);
        }
    };
    if (!m_sheets.empty()) {
        const std::string* id = FindAttribute(element, "id");
        const std::vector<std::string_view> classes = ClassesOf(element);
        // One budget is shared by all sheets for this element. Each candidate rule costs one unit,
        // and Matches takes one more for each compound it tries.
        std::int64_t budget = kMatchBudget;
        for (std::size_t s = 0; s < m_sheets.size() && budget > 0; ++s) {
            const StyleSheet* sheet = m_sheets[s].get();
            if (sheet == nullptr) {
                continue;
            }
            sheet->ForEachCandidate(element.name, id, classes, [&](const Rule& rule) {
                // Once the budget is spent, the callback returns false for this sheet, and the
                // loop condition stops any later sheets.
                if (--budget < 0) {
                    return false;
                }
                if (Matches(rule.selector, element, budget)) {
                    // The sheet index goes in the high 32 bits and the rule order in the low bits.
                    // For example, sheet 2 rule 5 outranks sheet 1 rule 900, because any later
                    // sheet beats any earlier one.
                    const std::uint64_t position = std::uint64_t{s} << 32 | rule.order;
                    for (const Declaration& d : sheet->DeclarationsOf(rule)) {
                        offer(d, Rank{d.important, false, rule.selector.specificity, position});
                    }
                }
                return true;
            });
        }
        // The budget can end below zero, so it is clamped. The work added is then at most
        // kMatchBudget: a budget ending at 8000 adds 192.
        work += static_cast<std::uint64_t>(kMatchBudget - std::max<std::int64_t>(budget, 0));
    }
    if (!styleAttribute.empty()) {
        for (const Declaration& d : ParseDeclarations(WithoutComments(styleAttribute))) {
            // Inline declarations get specificity 0 and position 0. Their inline flag still ranks
            // them above any sheet rule of the same importance, but an important sheet declaration
            // beats a normal inline one.
            offer(d, Rank{d.important, true, 0, 0});
        }
    }

    ComputedStyle out;
    auto value = [&best](Property p) -> std::optional<std::uint8_t> {
        const auto& slot = best[static_cast<std::size_t>(p)];
        return slot ? std::optional<std::uint8_t>(slot->second) : std::nullopt;
    };
    // Display does not inherit. Without a declaration, the block flag comes from the element name.
    out.element.block = value(Property::Block).value_or(IsBlockByDefault(element.name)) != 0;
    // Page breaks do not inherit either. Without a declaration they are off.
    out.element.pageBreakBefore = value(Property::BreakBefore).value_or(0) != 0;
    out.element.pageBreakAfter = value(Property::BreakAfter).value_or(0) != 0;
    // White space preservation is inherited from the parent unless a declaration decides it.
    out.element.preserveSpace =
        value(Property::Preserve)
            .value_or(parent.element.preserveSpace || PreservesByDefault(element.name)) != 0;
    // Text transform and small capitals fall back to the parent's values, so they pass down the
    // tree.
    out.transform = value(Property::Transform)
                        ? static_cast<TextTransform>(*value(Property::Transform))
                        : parent.transform;
    out.smallCaps = value(Property::SmallCaps) ? static_cast<SmallCaps>(*value(Property::SmallCaps))
                                               : parent.smallCaps;
    return out;
}

}  // namespace vellumar::epub::css
