/*
 * Maps book hrefs to manifest ids in both directions, and turns href and src values into the token
 * form's link values. EncodeLink cleans the UTF-8 first. Absolute URLs other than file: go through
 * normalizeAbsolute. Anything else is resolved against the folder of the base page with
 * normalizePath and looked up in ManifestIds: a hit gives the book-link mark plus the id, a miss
 * gives the other-link mark plus the normalized text. Each part is percent-decoded and then
 * re-encoded, so different spellings of one link come out alike. RelativeHref goes the other way,
 * from two root-relative hrefs to a relative reference.
 */
#include "lit/markup/ManifestIds.h"

#include <array>
#include <vector>

#include "base/AsciiCase.h"
#include "base/Percent.h"
#include "lit/markup/TokenForm.h"
#include "lit/markup/Utf8.h"

namespace vellumar::lit {
namespace {

// '/' is kept so path separators survive the encoding; bytes of 0x80 and above are kept by the
// caller before this is asked.
bool isUnreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '.' || c == '-' || c == '/' || c == '~';
}

// Backslashes count as separators, as on the reading side.
std::string normalizePart(std::string_view part) {
    std::string slashed(part);
    for (char& c : slashed) {
        if (c == '\\') {
            c = '/';
        }
    }
    // Decoding before encoding makes equivalent spellings meet: "%41" and "A" both give "A", while
    // "a b" and "a%20b" both give "a%20b".
    return PercentEncode(PercentDecode(slashed));
}

bool isSchemeChar(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
           c == '-' || c == '.';
}

// The scheme of an absolute URL, empty for relative references.
std::string schemeOf(std::string_view link) {
    // Only the first colon counts, and a colon at the very start means there is no scheme.
    const std::size_t colon = link.find(':');
    if (colon == std::string_view::npos || colon == 0) {
        return {};
    }
    const char first = link[0];
    // A scheme must start with a letter, so "1x:y" is treated as a relative reference.
    if (!((first >= 'A' && first <= 'Z') || (first >= 'a' && first <= 'z'))) {
        return {};
    }
    for (std::size_t i = 0; i < colon; ++i) {
        if (!isSchemeChar(link[i])) {
            return {};
        }
    }
    // Lowered so that "HTTP:" compares equal to the entries of kSchemes and to "file".
    return ascii::Lowered(link.substr(0, colon));
}

bool usesNetloc(std::string_view scheme) {
    // Schemes whose URLs get "//" written even when the host is empty.
    static constexpr std::array<std::string_view, 12> kSchemes = {
        "ftp",  "http", "https", "gopher", "nntp", "telnet",
        "imap", "file", "sftp",  "rsync",  "ws",   "wss"};
    for (std::string_view s : kSchemes) {
        if (s == scheme) {
            return true;
        }
    }
    return false;
}

// An absolute URL split into its parts, each part normalized, put together
// again; queries and user names end up escaped, as on the reading side.
std::string normalizeAbsolute(std::string_view link, const std::string& scheme) {
    // schemeOf guarantees the colon sits right after the scheme, so this skips "scheme:".
    std::string_view rest = link.substr(scheme.size() + 1);
    std::string_view netloc;
    if (rest.substr(0, 2) == "//") {
        rest.remove_prefix(2);
        const std::size_t end = rest.find_first_of("/?#");
        netloc = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end);
    }
    std::string_view fragment;
    bool hasFragment = false;
    // The fragment is split off before the query, so a '?' inside a fragment stays part of the
    // fragment.
    if (const std::size_t hash = rest.find('#'); hash != std::string_view::npos) {
        fragment = rest.substr(hash + 1);
        hasFragment = true;
        rest = rest.substr(0, hash);
    }
    std::string_view query;
    if (const std::size_t q = rest.find('?'); q != std::string_view::npos) {
        query = rest.substr(q + 1);
        rest = rest.substr(0, q);
    }
    std::string path = normalizePart(rest);
    std::string out = scheme + ":";
    // The netloc gets the same escaping as the other parts, so "u@h:80" becomes "u%40h%3a80".
    const std::string host = normalizePart(netloc);
    if (!host.empty() || (usesNetloc(scheme) && path.substr(0, 2) != "//")) {
        if (!path.empty() && path[0] != '/') {
            path.insert(path.begin(), '/');
        }
        out += "//" + host;
    }
    out += path;
    if (const std::string q = normalizePart(query); !q.empty()) {
        out += "?" + q;
    }
    if (hasFragment) {
        // An empty fragment is likewise dropped, even after a written '#'.
        if (const std::string f = normalizePart(fragment); !f.empty()) {
            out += "#" + f;
        }
    }
    return out;
}

// The mark is a single char whose code is the kind value.
std::string kindMark(std::uint32_t kind) {
    return std::string(1, static_cast<char>(kind));
}

// "a/./b/../c" -> "a/c"; ".." past the root stays, as for any relative path.
std::string normalizePath(std::string_view path) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    // The test is <= so that the part after the last slash is visited; start then passes the size
    // and the loop ends.
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos) {
            end = path.size();
        }
        const std::string_view part = path.substr(start, end - start);
        if (part == "..") {
            // ".." cancels only a real preceding part; leading or stacked ".." parts are kept, so
            // "../../a" stays as it is.
            if (!parts.empty() && parts.back() != "..") {
                parts.pop_back();
            } else {
                parts.push_back(part);
            }
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    std::string out;
    for (std::string_view p : parts) {
        if (!out.empty()) {
            out.push_back('/');
        }
        out.append(p);
    }
    return out;
}

}  // namespace

// Pages, then stylesheets, then images. A later href or id that repeats an earlier one overwrites
// its entry.
ManifestIds ManifestIds::FromBook(const book::Book& book) {
    ManifestIds ids;
    for (const book::Page& p : book.pages) {
        ids.add(p.href, p.id);
    }
    for (const book::Stylesheet& s : book.stylesheets) {
        ids.add(s.href, s.id);
    }
    for (const book::Image& i : book.images) {
        ids.add(i.href, i.id);
    }
    return ids;
}

void ManifestIds::add(std::string href, std::string id) {
    // Both maps are overwritten independently. After add("a","x") and add("b","x"), hrefFor("x")
    // gives "b", but idFor finds "x" for both "a" and "b".
    m_hrefsById[id] = href;
    m_idsByHref[std::move(href)] = std::move(id);
}

std::optional<std::string_view> ManifestIds::idFor(std::string_view href) const {
    // An exact match: callers must pass the decoded, root-relative form that the manifest keys
    // use.
    auto it = m_idsByHref.find(std::string(href));
    if (it == m_idsByHref.end()) {
        return std::nullopt;
    }
    // The view points into the map's stored string and lasts while this object lives and the entry
    // is not overwritten.
    return it->second;
}

std::optional<std::string_view> ManifestIds::hrefFor(std::string_view id) const {
    auto it = m_hrefsById.find(std::string(id));
    if (it == m_hrefsById.end()) {
        return std::nullopt;
    }
    return it->second;
}

std::string PercentEncode(std::string_view text) {
    // Lower-case hex digits: ' ' becomes "%20" and '#' becomes "%23", which is why EncodeLink
    // splits off the fragment first.
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        // Non-ASCII bytes stay raw, so UTF-8 text is never escaped.
        if (c >= 0x80 || isUnreserved(c)) {
            out.push_back(ch);
        } else {
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 0x0F]);
        }
    }
    return out;
}

// Only segments followed by '/' count as folders of base, so its file name is ignored. For base
// "text/ch1.html", the target "images/a.png" gives "../images/a.png" and "text/ch2.html" gives
// "ch2.html".
std::string RelativeHref(std::string_view base, std::string_view target) {
    std::vector<std::string_view> baseDirs;
    std::size_t start = 0;
    for (std::size_t slash = base.find('/'); slash != std::string_view::npos;
         slash = base.find('/', start)) {
        baseDirs.push_back(base.substr(start, slash - start));
        start = slash + 1;
    }
    std::size_t common = 0;
    std::size_t targetStart = 0;
    while (common < baseDirs.size()) {
        const std::size_t slash = target.find('/', targetStart);
        // The target's final segment has no '/' after it, so it never matches a folder and is
        // always kept.
        if (slash == std::string_view::npos ||
            target.substr(targetStart, slash - targetStart) != baseDirs[common]) {
            break;
        }
        targetStart = slash + 1;
        ++common;
    }
    std::string out;
    for (std::size_t i = common; i < baseDirs.size(); ++i) {
        out += "../";
    }
    out += target.substr(targetStart);
    return out;
}

std::string PercentDecode(std::string_view text) {
    // CleanUtf8 runs after decoding because escapes such as "%FF" can produce bytes that are not
    // UTF-8.
    return CleanUtf8(percent::Decode(text));
}

std::string EncodeLink(std::string_view rawLink, std::string_view baseHref,
                       const ManifestIds& ids) {
    // Cleaned up front so that the scheme test, the splitting and the lookup all work on valid
    // UTF-8.
    const std::string link = CleanUtf8(rawLink);
    // file: URLs are not treated as absolute; they take the path route below like any relative
    // reference.
    if (const std::string scheme = schemeOf(link); !scheme.empty() && scheme != "file") {
        return kindMark(kOtherLink) + normalizeAbsolute(link, scheme);
    }
    // The split is on the first '#', before normalizing, because PercentEncode would otherwise
    // turn the '#' into "%23".
    const std::size_t hash = link.find('#');
    const std::string path = normalizePart(std::string_view(link).substr(0, hash));
    const std::string fragment = hash == std::string::npos
                                     ? std::string{}
                                     : normalizePart(std::string_view(link).substr(hash + 1));
    // This spelling, still relative to the page, is what gets stored when the target is not an
    // item of the book.
    std::string normalized = path;
    if (!fragment.empty()) {
        normalized += "#" + fragment;
    }

    std::string target;
    if (path.empty()) {
        // For "#note" the target is the page's own href, giving its own id plus "#note". With an
        // empty baseHref the target stays empty and the link falls through as other.
        target = baseHref;  // a link into the page itself
    } else {
        // Decoded because manifest hrefs are stored without percent-escapes.
        const std::string decoded = PercentDecode(path);
        if (decoded[0] == '/') {
            target = normalizePath(decoded);  // from the book's root
        } else {
            // The folder of the base keeps its trailing '/'. For "text/ch1.html" and
            // "../img/a.png" this gives "text/../img/a.png", which normalizes to "img/a.png".
            const std::size_t slash = baseHref.rfind('/');
            const std::string_view dir = slash == std::string_view::npos
                                             ? std::string_view{}
                                             : baseHref.substr(0, slash + 1);
            target = normalizePath(std::string(dir) + decoded);
        }
    }
    // An empty target is excluded, so an item registered under an empty href never catches links.
    if (const auto id = ids.idFor(target); id && !target.empty()) {
        std::string value = kindMark(kBookLink) + std::string(*id);
        if (!fragment.empty()) {
            value += "#" + fragment;
        }
        return value;
    }
    return kindMark(kOtherLink) + normalized;
}

}  // namespace vellumar::lit
