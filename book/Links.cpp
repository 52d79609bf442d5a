/*
 * Turns an href found in a book file into what it names, and through LinkTo turns a root-relative
 * path back into an href. ResolveLink is the one parser: it trims the href, decodes the fragment,
 * sorts out addresses by their scheme, then decodes the path and joins it to the folder of `from`,
 * dropping "." and ".." segments. LinkedFile, PlaceNamed and LeavesBook each call ResolveLink and
 * keep only the answer they need; AttributeLeavesBook first picks the ReferenceUse from the
 * attribute name. LinkTo pairs RelativeHref with PercentEncode, so ResolveLink reads its output
 * back as the same path.
 */
#include "book/Links.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "base/AsciiCase.h"
#include "base/Percent.h"

namespace vellumar::book {

namespace {

// Every byte at or below ' ' counts as white space, control characters included; an all-blank href
// becomes empty.
std::string_view Trim(std::string_view href) {
    while (!href.empty() && static_cast<unsigned char>(href.front()) <= ' ') {
        href.remove_prefix(1);
    }
    while (!href.empty() && static_cast<unsigned char>(href.back()) <= ' ') {
        href.remove_suffix(1);
    }
    return href;
}

// The scheme of an absolute address in lower case ("http"), "" for a path.
std::string SchemeOf(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == ':') {
            return i > 0 ? ascii::Lowered(text.substr(0, i)) : std::string();
        }
        const bool schemeChar =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
            (i > 0 && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'));
        if (!schemeChar) {
            return {};
        }
    }
    return {};
}

// The text before "?query" and "#fragment".
std::string_view PathPart(std::string_view href) {
    return href.substr(0, href.find_first_of("?#"));
}

// The escapes decoded, backslashes turned into '/'.
std::string DecodedPath(std::string_view path) {
    // Decoding comes first, so an escaped backslash ("%5C") turns into '/' as well.
    std::string decoded = percent::Decode(path);
    std::replace(decoded.begin(), decoded.end(), '\\', '/');
    return decoded;
}

// `path` (decoded) joined to `folder` with "." and ".." taken away; nullopt
// when it climbs above the root.
std::optional<std::string> Joined(std::string_view folder, std::string_view path) {
    // `folder` comes from FolderOf and ends in '/', so plain concatenation gives a path. Example:
    // "text/" and "../img/./a.png" split into text, .., img, ., a.png; ".." drops text and "." is
    // skipped, giving "img/a.png". From "text/", "../../a.png" meets ".." with nothing left and
    // gives nullopt.
    const std::string joined = std::string(folder) + std::string(path);
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (start <= joined.size()) {
        const std::size_t end = std::min(joined.find('/', start), joined.size());
        const std::string_view part = std::string_view(joined).substr(start, end - start);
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
    for (std::string_view part : parts) {
        if (!out.empty()) {
            out += '/';
        }
        out += part;
    }
    return out;
}

// `target` as a link from the file `base` (both from the root).
std::string RelativeHref(std::string_view base, std::string_view target) {
    // The folders of `base` are the segments before each '/'; its file name is left out. Shared
    // leading folders are then skipped and each remaining one adds "../": base "text/ch1.xhtml"
    // with target "img/a.png" gives "../img/a.png", with target "text/ch2.xhtml" gives
    // "ch2.xhtml".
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

// '/' counts as unreserved so that PercentEncode keeps path separators.
bool IsUnreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '.' || c == '-' || c == '/' || c == '~';
}

}  // namespace

std::string FolderOf(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash + 1));
}

LinkTarget ResolveLink(std::string_view from, std::string_view href) {
    href = Trim(href);
    LinkTarget target;
    if (href.empty()) {
        return target;
    }
    // The fragment is taken from everything after the first '#' before the scheme test, so an
    // address keeps its fragment too.
    if (const std::size_t hash = href.find('#'); hash != std::string_view::npos) {
        target.fragment = percent::Decode(href.substr(hash + 1));
    }
    const std::string_view raw = PathPart(href);
    if (std::string scheme = SchemeOf(raw); !scheme.empty()) {
        target.kind = scheme == "file" ? LinkKind::Escape : LinkKind::Address;
        target.scheme = std::move(scheme);
        return target;
    }
    if (raw.empty()) {
        // "#place" or "?query": the file itself.
        target.kind = from.empty() ? LinkKind::None : LinkKind::InBook;
        target.path = std::string(from);
        return target;
    }
    const std::string path = DecodedPath(raw);
    // Tested after decoding, so "%2Fetc" and "\etc" both count as absolute.
    if (path.starts_with('/')) {
        target.kind = LinkKind::Escape;
        return target;
    }
    std::optional<std::string> joined = Joined(FolderOf(from), path);
    // Climbing above the root is an escape; a join that comes out empty, such as "./" in a
    // top-level file, leaves the kind at None with no path.
    if (!joined) {
        target.kind = LinkKind::Escape;
    } else if (!joined->empty()) {
        target.kind = LinkKind::InBook;
        target.path = std::move(*joined);
    }
    return target;
}

// A bare "#top" resolves to `from` itself, so it yields the current file's path.
std::optional<std::string> LinkedFile(std::string_view from, std::string_view href) {
    LinkTarget target = ResolveLink(from, href);
    if (target.kind != LinkKind::InBook) {
        return std::nullopt;
    }
    return std::move(target.path);
}

std::string PlaceNamed(std::string_view from, std::string_view href) {
    const LinkTarget target = ResolveLink(from, href);
    if (target.kind != LinkKind::InBook) {
        return {};
    }
    return target.fragment.empty() ? target.path : target.path + "#" + target.fragment;
}

bool LeavesBook(std::string_view from, std::string_view href, ReferenceUse use) {
    const LinkTarget target = ResolveLink(from, href);
    switch (target.kind) {
        case LinkKind::Escape:
            return true;
        case LinkKind::Address:
            // Addresses leave the book only as resources: an http: stylesheet does, an http:
            // hyperlink or document identifier does not, and data: never does.
            return use == ReferenceUse::Resource && target.scheme != "data";
        case LinkKind::None:
        case LinkKind::InBook:
            break;
    }
    // Readers differ on whether they decode escapes before they look for a
    // scheme, so a scheme that shows only then counts too.
    const std::string scheme = SchemeOf(DecodedPath(PathPart(Trim(href))));
    // Example: "file%3A///x" has no raw scheme because '%' stops SchemeOf, so it resolves as an
    // in-book path; decoded it shows "file" and counts as leaving for every use.
    if (scheme.empty() || scheme == "data") {
        return false;
    }
    return use == ReferenceUse::Resource || scheme == "file";
}

namespace {

// href is a hyperlink only on <a> and <area>; on any other element, <link> among them, it loads a
// resource. Attributes on neither list name nothing and give nullopt.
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

// Bytes at or above 0x80 pass unchanged, so UTF-8 names stay as they are; '%' itself is escaped,
// so "a b%#" becomes "a%20b%25%23" and decodes back exactly.
std::string PercentEncode(std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c >= 0x80 || IsUnreserved(c)) {
            out.push_back(ch);
        } else {
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 0x0F]);
        }
    }
    return out;
}

std::string LinkTo(std::string_view from, std::string_view path) {
    return PercentEncode(RelativeHref(from, path));
}

}  // namespace vellumar::book
