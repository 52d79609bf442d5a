#pragma once
// The stylesheets that apply to one page, in cascade order, and the style
// each element of the page gets from them.

#include <cstdint>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "epub/Styles.h"
#include "epub/css/StyleSheet.h"

namespace vellumar::epub::css {

// How much matching one element may cost (rules looked at plus compounds
// tried); rules beyond it do not match. No real element comes near it.
constexpr std::int64_t kMatchBudget = 8192;

class Cascade final {
  public:
    // Adds a sheet after those added before. A sheet added again counts only
    // where it stands last, which is what CSS makes of a repeated sheet.
    void Append(std::shared_ptr<const StyleSheet> sheet);

    // The element's style given its parent's computed style and its own
    // style attribute. Adds the matching work it took to `work`.
    ComputedStyle Compute(const StyledElement& element, const ComputedStyle& parent,
                          std::string_view styleAttribute, std::uint64_t& work) const;

  private:
    std::vector<std::shared_ptr<const StyleSheet>> m_sheets;  // null where added again later
    std::unordered_map<const StyleSheet*, std::size_t> m_positions;
};

}  // namespace vellumar::epub::css
