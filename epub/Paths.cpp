/*
 * Turns hrefs found in book files into paths from the root and judges whether a reference reaches
 * beyond the book. Resolve and LeavesBook share Trim and HasScheme, then split the file's folder
 * plus the href on '/' and walk the segments. Resolve keeps a stack of names to rebuild the path,
 * while LeavesBook only counts depth. AttributeLeavesBook picks a ReferenceUse through
 * ReferenceUseOf and hands each address, or each srcset candidate, to LeavesBook.
 */
#include "epub/Paths.h"

#include <algorithm>
#include <vector>

#include "base/AsciiCase.h"

#include "base/Percent.h"

namespace vellumar::epub {

namespace {

// Strips every byte up to and including the space from both ends, which covers the ASCII control
// characters; the unsigned cast keeps UTF-8 bytes, which lie above 0x7F.
std::string_view Trim(std::string_view href) {
    while (!href.empty() && static_cast<unsigned char>(href.front()) <= ' ') {
        href.remove_prefix(1);
    }
    while (!href.empty() && static_cast<unsigned char>(href.back()) <= ' ') {
        href.remove_suffix(1);
    }
    return href;
}

bool HasScheme(std::string_view href) {
    for (std::size_t i = 0; i < href.size(); ++i) {
        const char c = href[i];
        if (c == ':') {
            return i > 0;
        }
        const bool schemeChar =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
            (i > 0 && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'));
        if (!schemeChar) {
            return false;
        }
    }
    return false;
}

}  // namespace

std::string FolderOf(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash + 1));
}

std::optional<std::string> Resolve(std::string_view from, std::string_view href,
                                   std::string* fragment) {
    href = Trim(href);
    if (href.empty()) {
        return std::nullopt;
    }
    // The fragment is everything after the first '#', decoded, so a '?' inside it stays part of
    // it; the query is cut from the path only.
    const std::size_t hash = href.find('#');
    if (fragment != nullptr) {
        *fragment =
            hash == std::string_view::npos ? std::string() : percent::Decode(href.substr(hash + 1));
    }
    std::string_view path = href.substr(0, hash);
    const std::size_t query = path.find('?');
    path = path.substr(0, query);
    if (HasScheme(path) || path.starts_with('/')) {
        return std::nullopt;
    }
    // A bare "#x" points into `from` itself.
    const std::string joined =
        path.empty() ? std::string(from) : FolderOf(from) + percent::Decode(path);
    if (joined.empty()) {
        return std::nullopt;
    }
    std::vector<std::string> parts;
    std::size_t start = 0;
    // Running to size() inclusive takes the last segment too. For example, from
    // "OEBPS/text/ch1.html" the href "../img/a%20b.png" joins to "OEBPS/text/../img/a b.png", and
    // the stack ends as OEBPS, img, "a b.png".
    while (start <= joined.size()) {
        std::size_t end = joined.find('/', start);
        if (end == std::string::npos) {
            end = joined.size();
        }
        const std::string part = joined.substr(start, end - start);
        if (part == "..") {
            if (parts.empty()) {
                return std::nullopt;
            }
            parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    std::string out;
    for (const std::string& part : parts) {
        if (!out.empty()) {
            out += '/';
        }
        out += part;
    }
    if (out.empty()) {
        return std::nullopt;
    }
    return out;
}

bool LeavesBook(std::string_view from, std::string_view href, ReferenceUse use) {
    href = Trim(href);
    // Readers differ on how they take "\\" and escapes, so both count.
    std::string path = percent::Decode(href.substr(0, href.find_first_of("?#")));
    std::replace(path.begin(), path.end(), '\\', '/');
    if (path.empty()) {
        return false;  // "#place" or nothing
    }
    // Schemes are judged after decoding and without regard to case. data: never leaves, file:
    // always does, and any other scheme leaves only for a resource, so a web link in <a> passes.
    if (HasScheme(path)) {
        const std::string scheme = ascii::Lowered(std::string_view(path).substr(0, path.find(':')));
        if (scheme == "data") {
            return false;
        }
        return use == ReferenceUse::Resource || scheme == "file";
    }
    if (path.starts_with('/')) {
        return true;
    }
    // Only the depth matters here. From "OEBPS/ch1.html", "../../x" counts 1, 0, then -1, and
    // leaves.
    int depth = 0;
    const std::string joined = FolderOf(from) + path;
    std::size_t start = 0;
    while (start <= joined.size()) {
        const std::size_t end = std::min(joined.find('/', start), joined.size());
        const std::string_view part = std::string_view(joined).substr(start, end - start);
        if (part == "..") {
            if (--depth < 0) {
                return true;
            }
        } else if (!part.empty() && part != ".") {
            ++depth;
        }
        start = end + 1;
    }
    return false;
}

namespace {

// href names a hyperlink on <a> and <area> and a resource on every other element. The listed names
// are resources on any element, cite and longdesc are hyperlinks, and any other attribute names
// nothing.
std::optional<ReferenceUse> ReferenceUseOf(std::string_view element, std::string_view attribute) {
    if (attribute == "href") {
        return element == "a" || element == "area" ? ReferenceUse::Hyperlink
                                                   : ReferenceUse::Resource;
    }
    static constexpr std::string_view kResources[] = {
        "src",    "poster",   "data",    "srcset", "background", "full-path", "altimg",   "lowsrc",
        "dynsrc", "codebase", "archive", "usemap", "formaction", "action",    "manifest", "icon"};
    for (std::string_view name : kResources) {
        if (attribute == name) {
            return ReferenceUse::Resource;
        }
    }
    if (attribute == "cite" || attribute == "longdesc") {
        return ReferenceUse::Hyperlink;
    }
    return std::nullopt;
}

}  // namespace

bool AttributeLeavesBook(std::string_view from, std::string_view element,
                         std::string_view attribute, std::string_view value) {
    const auto use = ReferenceUseOf(element, attribute);
    if (!use) {
        return false;
    }
    if (attribute != "srcset") {
        return LeavesBook(from, value, *use);
    }
    // "a.png 1x, b.png 2x": the address is the first word of each candidate.
    std::size_t start = 0;
    while (start < value.size()) {
        const std::size_t comma = std::min(value.find(',', start), value.size());
        std::string_view candidate = Trim(value.substr(start, comma - start));
        candidate = candidate.substr(0, candidate.find_first_of(" \t\n\r\f"));
        if (LeavesBook(from, candidate, *use)) {
            return true;
        }
        start = comma + 1;
    }
    return false;
}

}  // namespace vellumar::epub
