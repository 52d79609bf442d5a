#pragma once
// The copy of a stylesheet that the LIT file carries: the book's own text
// without comments, @font-face rules (fonts are not carried) and @import
// rules (the pages link the imported sheets themselves, see BookStyles).

#include <string>
#include <string_view>

namespace vellumar::epub {

std::string StylesheetForLit(std::string_view css);

}  // namespace vellumar::epub
