#include "book/ManifestIds.h"
#include "epub/fuzz/AfterReading.h"
#include "lit/markup/PageEncoder.h"

namespace vellumar::fuzz {

// Every page in LIT's token form. LZX compression is left out: it has its own
// fuzz target and would slow every run tenfold.
void AfterReading(const book::Book& book) {
    const book::ManifestIds ids = book::ManifestIds::FromBook(book);
    for (const book::Page& page : book.pages) {
        (void)lit::EncodePage(page, ids);
    }
}

}  // namespace vellumar::fuzz
