#pragma once
// Paths inside the book: every item is named by its path from the archive's
// root, percent-decoded, with '/' separators and no "." or ".." left.

#include <optional>
#include <string>
#include <string_view>

namespace vellumar::epub {

// The folder part of a path, with its trailing '/'; "" for a top-level file.
std::string FolderOf(std::string_view path);

// `href` (relative to the file `from`, possibly percent-encoded) as a path
// from the root; nullopt for links that leave the book (a scheme such as
// "http:", a leading '/', ".." above the root) and for empty ones.
// The fragment is split off into `fragment` when one is given.
std::optional<std::string> Resolve(std::string_view from, std::string_view href,
                                   std::string* fragment = nullptr);

// What a reference is used for, which decides what may stand outside the book.
enum class ReferenceUse {
    Resource,   // loaded to show the book (a picture, a stylesheet, a manifest item): only
                // the book's own files and data: URIs
    Hyperlink,  // followed by the reader on a click (<a>, <area>): web addresses too
    Document,   // DTD and external entity identifiers, which nobody should load: web too
};

// True when `href`, found in the file `from`, names anything beyond the book:
// an absolute path, a file: URL, a path that climbs above the book's root
// (backslashes counted as separators, percent-escapes decoded), or, for a
// resource, any scheme but data:. Such a reference is never followed, and a
// book that holds one is never handed to another converter as it is.
bool LeavesBook(std::string_view from, std::string_view href, ReferenceUse use);

// The same for an attribute of an element (local names, lower case for
// HTML): false for attributes that name nothing; every candidate of a
// srcset counts.
bool AttributeLeavesBook(std::string_view from, std::string_view element,
                         std::string_view attribute, std::string_view value);

}  // namespace vellumar::epub
