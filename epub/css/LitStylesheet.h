#pragma once
// The copy of a stylesheet that the LIT file carries: the book's own text
// without comments, @font-face rules (fonts are not carried) and @import
// rules (the pages link the imported sheets themselves, see BookStyles), and
// with every url(...) that leaves the book (anything but a path inside it or
// a data: address) made "none", so that no reader of the LIT file follows it.
// `path` is the file the stylesheet stands in: its own, or the page's for a
// <style> element.

#include <string>
#include <string_view>

namespace vellumar::epub {

std::string StylesheetForLit(std::string_view css, std::string_view path);

}  // namespace vellumar::epub
