/*
 * The free list helpers and FileList's handlers. RemoveSelected and Clear do nothing while the
 * window is busy. The carry gesture runs MouseDown, then ItemClick, which records the carried row,
 * then MouseMove calls that swap its text with the hovered row, and ends with MouseUp.
 */
#include "filelist/FileList.h"

#include <utility>

namespace vellumar {

bool IsAlreadyListed(const IListControl& list, const std::string& path) {
    return list.Contains(path);
}

DropEffect DragOverEffect(bool offersFileList, DropEffect offered) {
    // Only an exact Move offer is refused; for example a file list offered with Copy gives Copy,
    // and one offered with Move gives None, so the source cannot delete its files after the drop.
    if (!offersFileList || offered == DropEffect::Move) {
        return DropEffect::None;
    }
    return offered;
}

FileList::FileList(IListControl& list, IWindowPointer& window, IListPointer& listPointer,
                   ICursorPosition& cursor, std::string programFolder)
    : m_list(list),
      m_window(window),
      m_listPointer(listPointer),
      m_cursor(cursor),
      m_programFolder(std::move(programFolder)) {}

void FileList::RemoveSelected() {
    if (m_window.IsBusy() || m_list.Count() == 0) {
        return;
    }
    const int row = m_list.SelectedRow();
    if (row < 1 || row > m_list.Count()) {
        return;
    }
    m_list.Remove(row);
    // Keeps m_dragRow on the carried text: removing row 2 while row 5 is carried leaves it at 4,
    // and removing the carried row itself ends the carry.
    if (m_dragRow == row) {
        m_dragRow = 0;
    } else if (m_dragRow > row) {
        --m_dragRow;
    }
}

void FileList::Clear() {
    if (m_window.IsBusy()) {
        return;
    }
    m_list.Clear();
    m_dragRow = 0;
}

void FileList::MouseDown() {
    m_listButtonDown = true;
}

void FileList::ItemClick() {
    m_listPointer.ShowDragPointer(m_programFolder + "/drag.ico");
    m_listPointer.SetManualDragOut();
    m_dragRow = m_list.SelectedRow();
}

void FileList::MouseMove(int x, int y) {
    if (!m_window.IsBusy()) {
        m_window.SetMousePointer(IWindowPointer::kDefault);
    }
    if (!m_listButtonDown) {
        return;
    }
    const int hoverRow = m_list.HitTest(x, y);
    const int count = m_list.Count();
    // Rows can go away behind the gesture's back (a clear during a long run
    // that yields); a row that no longer exists is never read or written.
    if (m_dragRow < 1 || m_dragRow > count || hoverRow < 1 || hoverRow > count) {
        return;
    }
    // Equal texts need no exchange, which also covers the pointer resting on the carried row
    // itself.
    if (m_list.Text(m_dragRow) == m_list.Text(hoverRow)) {
        return;
    }
    Exchange(hoverRow);
    ScrollAround(hoverRow);
}

void FileList::MouseUp() {
    m_listButtonDown = false;
    m_listPointer.ShowArrow();
}

void FileList::Exchange(int hoverRow) {
    const std::string carried = m_list.Text(m_dragRow);
    m_list.SetText(m_dragRow, m_list.Text(hoverRow));
    m_list.SetText(hoverRow, carried);
    m_list.Select(hoverRow);
    m_dragRow = hoverRow;
}

void FileList::ScrollAround(int hoverRow) {
    const int y = m_cursor.ScreenY();
    // The pointer's screen height decides: below 305 the row above scrolls into view, from 365 the
    // row below, and between the two nothing scrolls.
    if (y < kScrollUpBelow) {
        if (hoverRow >= 2) {
            m_list.EnsureVisible(hoverRow - 1);
        }
    } else if (y >= kScrollDownFrom && hoverRow < m_list.Count()) {
        m_list.EnsureVisible(hoverRow + 1);
    }
}

}  // namespace vellumar
