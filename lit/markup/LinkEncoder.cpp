/*
 * Turns a link found in a page into the value stored for it: one kind-mark character followed by
 * the link in a canonical form. Absolute addresses are split and rebuilt part by part. In-book
 * targets with a manifest id become that id plus any fragment, and anything else stays relative.
 * Every part goes through normalizePart, which percent-decodes and re-encodes it, so differently
 * escaped spellings come out the same.
 */
#include "lit/markup/LinkEncoder.h"

#include <array>

#include "base/Percent.h"
#include "book/Links.h"
#include "lit/markup/TokenForm.h"
#include "lit/markup/Utf8.h"

namespace vellumar::lit {
namespace {

// Backslashes count as separators, as on the reading side.
std::string normalizePart(std::string_view part) {
    // Only literal backslashes become slashes; a backslash written as an escape is decoded
    // afterwards and stays as it is.
    std::string slashed(part);
    for (char& c : slashed) {
        if (c == '\\') {
            c = '/';
        }
    }
    return book::PercentEncode(PercentDecode(slashed));
}

bool usesNetloc(std::string_view scheme) {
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
    // Skips the scheme up to its first ':'; target.scheme is written in its place.
    std::string_view rest = link.substr(link.find(':') + 1);
    std::string_view netloc;
    if (rest.substr(0, 2) == "//") {
        rest.remove_prefix(2);
        const std::size_t end = rest.find_first_of("/?#");
        netloc = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end);
    }
    std::string_view fragment;
    bool hasFragment = false;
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
    const std::string host = normalizePart(netloc);
    // Listed schemes get a "//" authority even when the host is empty, with the path made
    // absolute. "mailto:a@b" has no host and is not listed, so it stays "mailto:" plus its path.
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
        if (const std::string f = normalizePart(fragment); !f.empty()) {
            out += "#" + f;
        }
    }
    return out;
}

std::string kindMark(std::uint32_t kind) {
    return std::string(1, static_cast<char>(kind));
}

}  // namespace

std::string PercentDecode(std::string_view text) {
    return CleanUtf8(percent::Decode(text));
}

std::string EncodeLink(std::string_view rawLink, std::string_view baseHref,
                       const book::ManifestIds& ids) {
    const std::string link = CleanUtf8(rawLink);
    // An empty link names the page it stands in.
    const book::LinkTarget target =
        book::ResolveLink(baseHref, link.empty() ? std::string_view("#") : std::string_view(link));
    if (target.kind == book::LinkKind::Address) {
        return kindMark(kOtherLink) + normalizeAbsolute(link, target.scheme);
    }
    const std::size_t hash = link.find('#');
    const std::string fragment = hash == std::string::npos
                                     ? std::string{}
                                     : normalizePart(std::string_view(link).substr(hash + 1));
    // An in-book target with no manifest id falls through to the relative form below.
    if (target.kind == book::LinkKind::InBook) {
        if (const auto id = ids.idFor(target.path)) {
            std::string value = kindMark(kBookLink) + std::string(*id);
            if (!fragment.empty()) {
                value += "#" + fragment;
            }
            return value;
        }
    }
    std::string normalized = normalizePart(std::string_view(link).substr(0, hash));
    if (!fragment.empty()) {
        normalized += "#" + fragment;
    }
    return kindMark(kOtherLink) + normalized;
}

}  // namespace vellumar::lit
