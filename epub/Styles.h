#pragma once
// The small part of CSS that a LIT file needs, cascaded over the book's
// stylesheets, <style> elements and style attributes: whether an element is
// a block, page breaks before and after it, preserved white space and the
// letter-case transform (the last two inherited). Rules whose selectors use
// more than type, class, id, attribute presence or equality, :first-child
// and the descendant and child combinators never match; that errs towards
// the defaults of HTML, which is what most books rely on anyway.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lit/Book.h"

namespace vellumar::epub {

enum class TextTransform : std::uint8_t { None, Uppercase, Lowercase, Capitalize };

struct ComputedStyle {
    lit::ElementStyle element;
    TextTransform transform = TextTransform::None;
};

// One element as the selectors see it, with its ancestors through `parent`.
struct StyledElement {
    std::string_view name;  // lower case, no namespace
    const std::vector<lit::Attribute>* attributes = nullptr;
    const StyledElement* parent = nullptr;
    bool firstChild = false;
};

class StyleSheetSet {
  public:
    StyleSheetSet();
    ~StyleSheetSet();
    StyleSheetSet(StyleSheetSet&&) noexcept;
    StyleSheetSet& operator=(StyleSheetSet&&) noexcept;

    // Adds the rules of one stylesheet, after those added before.
    void Add(std::string_view css);

    // The element's style given its parent's computed style and its own
    // style attribute.
    ComputedStyle Compute(const StyledElement& element, const ComputedStyle& parent,
                          std::string_view styleAttribute) const;

  private:
    struct Rules;
    std::unique_ptr<Rules> m_rules;
};

// The stylesheet as the LIT file carries it: the book's own, without the
// @font-face and @import rules (fonts are not carried, imports are resolved
// by listing every stylesheet).
std::string StylesheetForLit(std::string_view css);

}  // namespace vellumar::epub
