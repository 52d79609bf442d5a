/*
 * Turns a stylesheet's text into indexed rules. Parse removes comments and hands the text to
 * AddBlock, which reads it statement by statement. AddBlock keeps @import targets while they still
 * lead the sheet, recurses into @media blocks whose query applies, and splits each plain rule's
 * selector list so that every selector it parses becomes a rule of its own. All of those rules
 * share one declaration block. AddRule files each rule under a single index key. The nested
 * AddBlock calls share m_rules and m_importsClosed, so the rule cap and the import cut-off hold
 * for the whole sheet.
 */
#include "epub/css/StyleSheet.h"

#include "base/AsciiCase.h"
#include "epub/css/Scanner.h"

namespace vellumar::epub::css {

namespace {

// How deep @media blocks may nest; deeper ones are left out.
constexpr int kMaxNesting = 4;

// An empty query applies, and so does any query containing "screen" or "all" anywhere once
// lowered, so "print, ALL" applies.
bool MediaApplies(std::string_view query) {
    const std::string q = ascii::Lowered(query);
    return Trimmed(q).empty() || q.find("screen") != std::string::npos ||
           q.find("all") != std::string::npos;
}

}  // namespace

StyleSheet StyleSheet::Parse(std::string_view css, std::size_t maxRules) {
    StyleSheet sheet;
    sheet.AddBlock(WithoutComments(css), 0, maxRules);
    return sheet;
}

void StyleSheet::AddBlock(std::string_view css, int nesting, std::size_t maxRules) {
    std::size_t at = 0;
    while (const auto statement = NextStatement(css, at)) {
        // The test is ">" and not ">=", so one rule beyond maxRules can be held. With maxRules 2,
        // the third rule makes the size 3 and the next statement stops the parse.
        if (m_rules.size() > maxRules) {
            return;
        }
        const Statement& s = *statement;
        const std::string keyword = AtKeyword(s.prelude);
        if (keyword == "charset") {
            continue;
        }
        if (keyword == "import") {
            // Skips the seven characters of "@import" to reach the link and its media list.
            const std::string_view rest = Trimmed(s.prelude.substr(7));
            auto link = ReadLink(rest, 0);
            // Only top-level imports that come before every other statement are kept. The media
            // test reads what follows the link.
            if (!m_importsClosed && nesting == 0 && link && MediaApplies(rest.substr(link->end))) {
                m_imports.push_back(std::move(link->target));
            }
            continue;
        }
        // Any statement other than @charset or @import, even junk, closes imports for good.
        m_importsClosed = true;
        if (!s.hasBlock) {
            continue;  // @namespace, or junk
        }
        if (!keyword.empty()) {
            if (keyword == "media" && nesting < kMaxNesting && MediaApplies(s.prelude.substr(6))) {
                AddBlock(s.block, nesting + 1, maxRules);
            }
            continue;
        }
        std::vector<Declaration> declarations = ParseDeclarations(s.block);
        if (declarations.empty()) {
            continue;
        }
        // Rules take the index that these declarations will get when pushed below. If no selector
        // parses, nothing is pushed and the next block reuses the index.
        const auto block = static_cast<std::uint32_t>(m_blocks.size());
        bool used = false;
        ForEachPart(s.prelude, ',', [&](std::string_view text) {
            if (auto selector = ParseSelector(text)) {
                AddRule(std::move(*selector), block);
                used = true;
            }
            // Returning false ends the selector list once the cap is passed.
            return m_rules.size() <= maxRules;
        });
        if (used) {
            m_blocks.push_back(std::move(declarations));
        }
    }
}

void StyleSheet::AddRule(Selector selector, std::uint32_t block) {
    const auto index = static_cast<std::uint32_t>(m_rules.size());
    // compounds is never empty, so back() is the rightmost compound. An id wins over classes, and
    // classes win over the tag: "div > p.a.b#x" is filed under id "x", and "p.a.b" only under
    // class "a".
    const Compound& last = selector.compounds.back();
    if (!last.id.empty()) {
        m_byId[last.id].push_back(index);
    } else if (!last.classes.empty()) {
        m_byClass[last.classes.front()].push_back(index);
    } else if (!last.tag.empty()) {
        m_byTag[last.tag].push_back(index);
    } else {
        m_any.push_back(index);
    }
    m_rules.push_back({std::move(selector), block, index});
}

}  // namespace vellumar::epub::css
