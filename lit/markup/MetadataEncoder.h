#pragma once
// The /meta entry: the book's package document in the OEB 1 shape (metadata
// with dc-metadata and x-metadata, manifest, spine of the linear pages, the
// chapter tour from the table of contents, guide), in the token form with the
// OPF numbering, plus the reader's own ms-- attributes on the package.
//
// The book is taken as it will be written: an added contents page and its
// guide entry are already in it. Guide entries for the cover image are added
// here when the metadata names one.

#include <cstdint>
#include <string>
#include <vector>

#include "book/Book.h"
#include "book/ManifestIds.h"

namespace vellumar::lit {

// A fresh random book GUID, "{8-4-4-4-12}" upper-case hex, version 4.
std::string NewBookGuid();

std::vector<std::uint8_t> EncodeMetadata(const book::Book& book, const book::ManifestIds& ids,
                                         const std::string& bookGuid);

// The four guide types under which the reader looks for a cover image.
struct CoverGuideType {
    const char* type;
    const char* title;
};
extern const CoverGuideType kCoverGuideTypes[4];

}  // namespace vellumar::lit
