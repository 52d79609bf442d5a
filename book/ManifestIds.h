#pragma once
// Which manifest id stands behind a book href, both ways: what the EPUB
// reader names the items with and what the LIT writer turns links into.

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "book/Book.h"

namespace vellumar::book {

class ManifestIds final {
  public:
    ManifestIds() = default;
    // Every page, stylesheet and image of the book.
    static ManifestIds FromBook(const Book& book);

    // href as Book.h has it: relative to the book's root, not percent-encoded.
    void add(std::string href, std::string id);
    std::optional<std::string_view> idFor(std::string_view href) const;
    std::optional<std::string_view> hrefFor(std::string_view id) const;

  private:
    std::unordered_map<std::string, std::string> m_idsByHref;
    std::unordered_map<std::string, std::string> m_hrefsById;
};

}  // namespace vellumar::book
