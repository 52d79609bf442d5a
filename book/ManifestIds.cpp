/*
 * Keeps two maps between manifest ids and book hrefs, filled by add and read by idFor and hrefFor;
 * FromBook adds pages, then stylesheets, then images. A repeated key is overwritten by the later
 * add, so when two items share an href, idFor answers the last one.
 */
#include "book/ManifestIds.h"

namespace vellumar::book {

ManifestIds ManifestIds::FromBook(const Book& book) {
    ManifestIds ids;
    for (const Page& p : book.pages) {
        ids.add(p.href, p.id);
    }
    for (const Stylesheet& s : book.stylesheets) {
        ids.add(s.href, s.id);
    }
    for (const Image& i : book.images) {
        ids.add(i.href, i.id);
    }
    return ids;
}

// The id is used as a key and the href copied before either is moved from.
void ManifestIds::add(std::string href, std::string id) {
    m_hrefsById[id] = href;
    m_idsByHref[std::move(href)] = std::move(id);
}

std::optional<std::string_view> ManifestIds::idFor(std::string_view href) const {
    auto it = m_idsByHref.find(std::string(href));
    if (it == m_idsByHref.end()) {
        return std::nullopt;
    }
    return it->second;
}

std::optional<std::string_view> ManifestIds::hrefFor(std::string_view id) const {
    auto it = m_hrefsById.find(std::string(id));
    if (it == m_hrefsById.end()) {
        return std::nullopt;
    }
    return it->second;
}

}  // namespace vellumar::book
