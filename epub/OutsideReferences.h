#pragma once
// Before a book goes to another converter, which loads whatever the book
// names: whether every file of it names only files of the book itself
// (see book::LeavesBook). A book that names a picture on the user's disk would
// otherwise carry that picture into its LIT file.

#include <string>

#include "epub/BookArchive.h"

namespace vellumar::epub {

struct OutsideCheck {
    enum class Verdict {
        Inside,   // nothing named leaves the book
        Leaves,   // something does: `why` says what and where
        Unknown,  // the book could not be read well enough to tell: `why` says why
    };
    Verdict verdict = Verdict::Unknown;
    std::string why;
};

// Reads every file of the book at `path` (markup of any kind: pages, SVG,
// the package and contents documents, container.xml; stylesheets and other
// text) and looks at every reference in it: attributes, inline and linked
// styles, xml-stylesheet instructions, DTD and entity identifiers. A file
// that is not a ZIP archive is looked at as one page when it is markup.
// Encrypted files are passed over: no converter can read them either.
OutsideCheck CheckReferencesStayInside(const std::string& path, const ArchiveLimits& limits = {});

}  // namespace vellumar::epub
