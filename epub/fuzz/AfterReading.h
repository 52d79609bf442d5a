#pragma once
// What the EPUB fuzz target does with every book it has read: nothing more
// in the epub target (ReadOnly.cpp); the convert target encodes the pages in
// LIT's token form, as the converter does (converter/fuzz/EncodePages.cpp).

#include "book/Book.h"

namespace vellumar::fuzz {

void AfterReading(const book::Book& book);

}  // namespace vellumar::fuzz
