#pragma once
// The addresses a stylesheet names: the targets of url(...) and of
// @import "...", with CSS escapes decoded as a browser decodes them
// ("\2f" is "/"), so that what is checked is what a reader would load.

#include <string>
#include <string_view>
#include <vector>

namespace vellumar::epub {

std::vector<std::string> CssReferences(std::string_view css);

}  // namespace vellumar::epub
