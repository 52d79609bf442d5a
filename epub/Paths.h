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

}  // namespace vellumar::epub
