/*
 * Rows live in a vector, row n at index n-1. Index raises subscript out of range for any number
 * outside 1..Count(). Selection and the rows passed to EnsureVisible are recorded.
 */
#include "filelist/MemoryList.h"

#include <utility>

#include "base/RuntimeError.h"

namespace vellumar {

MemoryList::MemoryList(std::vector<std::string> rows) : m_rows(std::move(rows)) {}

int MemoryList::Count() const {
    return static_cast<int>(m_rows.size());
}

std::string MemoryList::Text(int row) const {
    return m_rows[Index(row)];
}

void MemoryList::SetText(int row, const std::string& text) {
    m_rows[Index(row)] = text;
}

void MemoryList::Add(const std::string& text) {
    m_rows.push_back(text);
}

void MemoryList::Remove(int row) {
    m_rows.erase(m_rows.begin() + static_cast<std::ptrdiff_t>(Index(row)));
    // Removing the selected last row clears the selection; other selections keep their number.
    if (m_selected > Count()) {
        m_selected = 0;
    }
}

void MemoryList::Clear() {
    m_rows.clear();
    m_selected = 0;
}

void MemoryList::Select(int row) {
    if (row != 0) {
        Index(row);
    }
    m_selected = row;
}

void MemoryList::EnsureVisible(int row) {
    Index(row);
    m_ensuredVisible.push_back(row);
}

int MemoryList::HitTest(int, int y) const {
    // Rows are kRowHeight tall from y=0, so y below kRowHeight is row 1; negative y or a point
    // past the last row gives 0.
    const int row = y / kRowHeight + 1;
    return y >= 0 && row <= Count() ? row : 0;
}

std::size_t MemoryList::Index(int row) const {
    if (row < 1 || row > Count()) {
        Raise(err::kSubscriptOutOfRange);
    }
    return static_cast<std::size_t>(row - 1);
}

}  // namespace vellumar
