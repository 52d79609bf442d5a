#pragma once
// Letter-case transforms written into the text, since LIT readers do not
// apply text-transform themselves.

#include <string>
#include <string_view>
#include <vector>

#include "epub/Styles.h"

namespace vellumar::epub {

// `afterLetter` says whether the text before this run ended inside a word
// (for Capitalize); it is updated for the next run.
std::string Transformed(std::string_view utf8, TextTransform transform, bool& afterLetter);

// A piece of text under small capitals, as LIT readers show them: they have
// no small-caps face, so the letters to be shown small are written as
// capitals and set in a smaller size.
struct CaseRun {
    std::string text;
    bool small = false;  // capitals to be set smaller
};

// `utf8` in runs: the lower-case letters (every letter for AllLetters)
// upper-cased in small runs, white space between two small runs inside
// them, everything else as it is (all of it, for SmallCaps::None).
std::vector<CaseRun> SmallCapitalRuns(std::string_view utf8, SmallCaps caps);

}  // namespace vellumar::epub
