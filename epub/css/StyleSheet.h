#pragma once
// One stylesheet parsed for the cascade, once per book however many pages
// use it. Each selector of a list is a rule of its own that shares the
// list's declarations; rules are indexed by the rightmost compound's id,
// else one of its classes, else its tag, so that an element looks only at
// the rules that could match it. The sheet also keeps what its @import
// rules name; following them is the book's business (BookStyles).

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "epub/css/Declarations.h"
#include "epub/css/Selectors.h"

namespace vellumar::epub::css {

struct Rule {
    Selector selector;
    std::uint32_t block = 0;  // its declarations: index into the sheet's blocks
    std::uint32_t order = 0;  // position in the sheet
};

class StyleSheet final {
  public:
    // Parses `css` as written in the book (comments and all). Parsing stops
    // after `maxRules` + 1 rules, so that a caller can tell it went over
    // without holding all of them.
    static StyleSheet Parse(std::string_view css, std::size_t maxRules);

    std::size_t RuleCount() const { return m_rules.size(); }

    // The targets of the sheet's @import rules as written, in order: those
    // that stand before its other rules and whose media apply, as CSS reads
    // them.
    const std::vector<std::string>& Imports() const { return m_imports; }

    const std::vector<Declaration>& DeclarationsOf(const Rule& rule) const {
        return m_blocks[rule.block];
    }

    // Calls `visit` with each rule that could match an element of this tag,
    // id and classes (each class named once), and stops when it returns false.
    template <typename Visit>
    void ForEachCandidate(std::string_view tag, const std::string* id,
                          const std::vector<std::string_view>& classes, Visit&& visit) const {
        auto visitAll = [&](const std::vector<std::uint32_t>& rules) {
            for (std::uint32_t index : rules) {
                if (!visit(m_rules[index])) {
                    return false;
                }
            }
            return true;
        };
        auto visitKey = [&](const Index& index, std::string_view key) {
            const auto it = index.find(key);
            return it == index.end() || visitAll(it->second);
        };
        if (id != nullptr && !visitKey(m_byId, *id)) {
            return;
        }
        for (std::string_view cls : classes) {
            if (!visitKey(m_byClass, cls)) {
                return;
            }
        }
        if (visitKey(m_byTag, tag)) {
            visitAll(m_any);
        }
    }

  private:
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view key) const {
            return std::hash<std::string_view>{}(key);
        }
    };
    using Index =
        std::unordered_map<std::string, std::vector<std::uint32_t>, Hash, std::equal_to<>>;

    void AddBlock(std::string_view css, int nesting, std::size_t maxRules);
    void AddRule(Selector selector, std::uint32_t block);

    std::vector<Rule> m_rules;
    std::vector<std::vector<Declaration>> m_blocks;
    Index m_byId;
    Index m_byClass;
    Index m_byTag;
    std::vector<std::uint32_t> m_any;
    std::vector<std::string> m_imports;
    bool m_importsClosed = false;  // a rule other than @charset or @import was seen
};

}  // namespace vellumar::epub::css
