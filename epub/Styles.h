#pragma once
// The small part of CSS that a LIT file needs, cascaded over the book's
// stylesheets, <style> elements and style attributes: whether an element is
// a block, page breaks before and after it, preserved white space, the
// letter-case transform and small capitals (the last three inherited). Rules whose selectors use
// more than type, class, id, attribute presence or equality, :first-child
// and the descendant and child combinators never match; that errs towards
// the defaults of HTML, which is what most books rely on anyway.
//
// Each stylesheet file is read and parsed once per book (BookStyles), with
// the sheets its @import rules name inside the book, and shared by every
// page that links it; a page's cascade (PageStyles) puts those together with
// its <style> elements. The parts live in epub/css/.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "book/Book.h"
#include "epub/BookFiles.h"

namespace vellumar::epub {

enum class TextTransform : std::uint8_t { None, Uppercase, Lowercase, Capitalize };

// font-variant small-caps (lower-case letters shown as small capitals) and
// font-variant-caps all-small-caps (every letter so).
enum class SmallCaps : std::uint8_t { None, LowerCase, AllLetters };

struct ComputedStyle {
    book::ElementStyle element;
    TextTransform transform = TextTransform::None;
    SmallCaps smallCaps = SmallCaps::None;
};

// One element as the selectors see it, with its ancestors through `parent`.
struct StyledElement {
    std::string_view name;  // lower case, no namespace
    const std::vector<book::Attribute>* attributes = nullptr;
    const StyledElement* parent = nullptr;
    bool firstChild = false;
};

// What a book's stylesheets may cost. A book over either bound is refused as
// unsafe: the largest real books we measured stay far below both (see
// bench/README.md, "Bounds of the style cascade").
struct StyleLimits {
    // Rules (one per selector of a list) of all the book's stylesheet files
    // together, plus those of the <style> elements of the page being read.
    std::size_t maxRules = 100'000;
    // Matching work of the whole book: rules looked at and compounds tried,
    // over all its elements.
    std::uint64_t maxWork = 50'000'000;
};

// How deep @import rules are followed (a sheet importing one that imports
// one ... ); deeper ones are left out.
constexpr int kMaxImportDepth = 8;

namespace css {
class Cascade;
}

class BookStyles final {
  public:
    explicit BookStyles(BookFileSource source, StyleLimits limits = {});
    ~BookStyles();
    BookStyles(const BookStyles&) = delete;
    BookStyles& operator=(const BookStyles&) = delete;

    // The stylesheets that the one at `path` imports, directly or through
    // others, as paths from the root in cascade order (each where it counts
    // last), without `path` itself. Imports that leave the book, loops and
    // chains deeper than kMaxImportDepth are not followed.
    std::vector<std::string> ImportsOf(const std::string& path);
    // The same for the text of a <style> element of the page at `pagePath`.
    std::vector<std::string> ImportsOf(const std::string& pagePath, std::string_view css);

    // Every stylesheet file read so far, linked or imported, in path order,
    // with its text.
    std::vector<std::pair<std::string, std::string_view>> Files() const;

  private:
    friend class PageStyles;
    struct Data;
    std::unique_ptr<Data> m_data;
};

// The cascade of one page. Throws Unsafe when the book goes over its limits.
class PageStyles final {
  public:
    PageStyles(BookStyles& book, std::string pagePath);
    ~PageStyles();
    PageStyles(PageStyles&&) noexcept;
    PageStyles& operator=(PageStyles&&) = delete;

    // A linked stylesheet (a path from the root), after what came before,
    // with the sheets it imports before it.
    void AddLinked(const std::string& path);
    // The text of a <style> element, after what came before.
    void AddInline(std::string_view css);

    // The element's style given its parent's computed style and its own
    // style attribute.
    ComputedStyle Compute(const StyledElement& element, const ComputedStyle& parent,
                          std::string_view styleAttribute);

  private:
    BookStyles& m_book;
    std::string m_pagePath;
    std::unique_ptr<css::Cascade> m_cascade;
    std::size_t m_inlineRules = 0;
};

}  // namespace vellumar::epub
