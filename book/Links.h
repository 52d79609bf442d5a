#pragma once
// What a link inside the book points to. Every file of the book is named by
// its path from the book's root: percent-decoded, '/' as separator, no "." or
// ".." left. A link found in a file is read against that file's path. The
// EPUB reader finds pictures and stylesheets by this rule and the LIT writer
// turns links into item ids by it, so the two agree on every link.

#include <optional>
#include <string>
#include <string_view>

namespace vellumar::book {

enum class LinkKind {
    None,     // empty, or the root folder ("./" in a top-level file)
    InBook,   // a file of the book, or a place in the file itself ("#top")
    Address,  // an address with a scheme other than file: ("http:", "mailto:", "data:")
    Escape,   // the reader's own machine: an absolute path, a file: URL, a
              // path that climbs above the book's root
};

struct LinkTarget {
    LinkKind kind = LinkKind::None;
    std::string path;      // InBook: the file, from the book's root
    std::string fragment;  // what follows '#', percent-decoded; "" when nothing does
    std::string scheme;    // Address: in lower case ("http", "data")
};

// `href` as it stands in the file `from`. White space around it does not
// count, "?query" is no part of a file's name, and backslashes are taken as
// separators like '/' (after escapes are decoded), as reading programs take
// them.
LinkTarget ResolveLink(std::string_view from, std::string_view href);

// The file of the book that `href` names; nullopt for any other link.
std::optional<std::string> LinkedFile(std::string_view from, std::string_view href);

// `href` as the book's own references name a place (contents, guide): the
// file with "#fragment" when there is one; "" for any other link.
std::string PlaceNamed(std::string_view from, std::string_view href);

// The folder part of a path, with its trailing '/'; "" for a top-level file.
std::string FolderOf(std::string_view path);

// What a reference is used for, which decides what may stand outside the book.
enum class ReferenceUse {
    Resource,   // loaded to show the book (a picture, a stylesheet, a manifest item): only
                // the book's own files and data: URIs
    Hyperlink,  // followed by the reader on a click (<a>, <area>): web addresses too
    Document,   // DTD and external entity identifiers, which nobody should load: web too
};

// True when `href`, found in the file `from`, names anything beyond the book:
// what ResolveLink calls an escape, or, for a resource, any address but a
// data: URI. A scheme that only shows once the escapes are decoded
// ("file%3A...") counts as well, as some readers decode first. Such a
// reference is never followed, and a book that holds one is never handed to
// another converter as it is.
bool LeavesBook(std::string_view from, std::string_view href, ReferenceUse use);

// The same for an attribute of an element (local names, lower case for
// HTML): false for attributes that name nothing; every candidate of a
// srcset counts.
bool AttributeLeavesBook(std::string_view from, std::string_view element,
                         std::string_view attribute, std::string_view value);

// Percent-encoding as links are written and as reading programs normalize
// them: ASCII other than letters, digits and "_.-/~" escaped, everything
// else kept.
std::string PercentEncode(std::string_view text);

// The link from the file `from` to the book's file `path` (both from the
// root): relative to from's folder and percent-encoded, so that names
// holding '%', '#' or '?' survive; ResolveLink reads it back as `path`.
std::string LinkTo(std::string_view from, std::string_view path);

}  // namespace vellumar::book
