#pragma once
// Running calibre's converter on a book ours declines. calibre runs as our
// child rather than in our place, so that when it fails too, our reason can
// come first on the last line and calibre's after it: the front ends show
// that line, and calibre's own (often a Python exception) says little alone.

#include <string>

#include "base/Result.h"

namespace vellumar::converter {

struct CalibreOutcome {
    int exitCode = 0;      // 128 + the signal for one that ended it
    std::string lastLine;  // the last line it wrote on stderr, "" for none
};

// Starts `program` with `argv` (argv[0] replaced by it), its stdout ours,
// its stderr passed through to ours as it comes, and waits for it. It ends
// with us.
Result<CalibreOutcome> RunCalibre(const std::string& program, char** argv);

}  // namespace vellumar::converter
