/*
 * Appends only paths whose book no row names yet, and counts each refusal until TakeSkipped
 * returns and resets the count.
 */
#include "filelist/DistinctBooks.h"

namespace vellumar {

void DistinctBooks::Add(const std::string& text) {
    if (m_list.ContainsBook(text)) {
        ++m_skipped;
        return;
    }
    m_list.Add(text);
}

int DistinctBooks::TakeSkipped() {
    const int skipped = m_skipped;
    m_skipped = 0;
    return skipped;
}

}  // namespace vellumar
