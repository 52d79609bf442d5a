#pragma once
// Letter-case transforms written into the text, since LIT readers do not
// apply text-transform themselves.

#include <string>
#include <string_view>

#include "epub/Styles.h"

namespace vellumar::epub {

// `afterLetter` says whether the text before this run ended inside a word
// (for Capitalize); it is updated for the next run.
std::string Transformed(std::string_view utf8, TextTransform transform, bool& afterLetter);

}  // namespace vellumar::epub
