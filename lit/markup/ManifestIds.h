#pragma once
// Which manifest id stands behind a book href, and how a link in a page is
// written in the token form: a link to an item of the book becomes that
// item's id (with its fragment), anything else is kept as written.

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "book/Book.h"

namespace vellumar::lit {

class ManifestIds final {
  public:
    ManifestIds() = default;
    // Every page, stylesheet and image of the book.
    static ManifestIds FromBook(const book::Book& book);

    // href as Book.h has it: relative to the book's root, not percent-encoded.
    void add(std::string href, std::string id);
    std::optional<std::string_view> idFor(std::string_view href) const;
    std::optional<std::string_view> hrefFor(std::string_view id) const;

  private:
    std::unordered_map<std::string, std::string> m_idsByHref;
    std::unordered_map<std::string, std::string> m_hrefsById;
};

// The value of an href or src attribute as the token form stores it: "\x02"
// followed by "id" or "id#fragment" when the link points into the book, "\x03"
// followed by the normalized link otherwise. baseHref is the href of the
// item the link stands in, empty for links already relative to the root.
std::string EncodeLink(std::string_view link, std::string_view baseHref, const ManifestIds& ids);

// Percent-encoding as the reading side normalizes links: ASCII other than
// letters, digits and "_.-/~" escaped, everything else kept.
std::string PercentEncode(std::string_view text);
// Decodes %XX escapes; bytes that do not form UTF-8 become U+FFFD.
std::string PercentDecode(std::string_view text);

// `target` as a link from the file `base` (both from the book's root):
// relative to base's folder. Encode the target first where it needs it.
std::string RelativeHref(std::string_view base, std::string_view target);

}  // namespace vellumar::lit
