#pragma once

#include <string>

#include "base/WindowPointer.h"
#include "filelist/ListControl.h"

namespace vellumar {

// The list control's own pointer and drag-out mode, separate from the
// window's pointer.
class IListPointer {
  public:
    virtual ~IListPointer() = default;
    // The custom pointer (99) with the picture of the icon file `iconFile`;
    // a file that is missing or unreadable leaves the ordinary arrow.
    virtual void ShowDragPointer(const std::string& iconFile) = 0;
    // The arrow (1).
    virtual void ShowArrow() = 0;
    // The list never starts a drag of its own rows out of the window.
    virtual void SetManualDragOut() = 0;
};

// Where the mouse pointer is on the screen.
class ICursorPosition {
  public:
    virtual ~ICursorPosition() = default;
    // The pointer's vertical screen coordinate, in pixels.
    virtual int ScreenY() const = 0;
};

// True when some row's text equals `path` exactly (case-sensitive).
bool IsAlreadyListed(const IListControl& list, const std::string& path);

// Drop effects of a drag over the list.
enum class DropEffect { None = 0, Copy = 1, Move = 2, Link = 4 };

// The effect a drag over the list may have: only a list of files can be
// dropped, anything else is refused. The list only reads the paths, so a drop
// is a copy (or a link) and never a move: a source that offers only to move
// is refused, so that it cannot delete its files after the drop.
DropEffect DragOverEffect(bool offersFileList, DropEffect offered);

// The file list's editing logic behind the window's list handlers: removing
// the selected row, clearing, and the carry gesture that reorders rows by
// exchanging texts. Removal and clearing do nothing while the window shows the
// busy pointer; appending and carrying still work then.
class FileList final {
  public:
    // Screen heights of the scrolling rule: above kScrollUpBelow the row above
    // the pointer scrolls into view, from kScrollDownFrom the row below.
    static constexpr int kScrollUpBelow = 305;
    static constexpr int kScrollDownFrom = 365;

    FileList(IListControl& list, IWindowPointer& window, IListPointer& listPointer,
             ICursorPosition& cursor, std::string programFolder);

    IListControl& List() { return m_list; }

    // Removes the selected row (double-click, Delete). Nothing happens while
    // busy, on an empty list, or when no row is selected.
    void RemoveSelected();
    // Removes all rows, unless busy.
    void Clear();

    // The carry gesture: a press anywhere on the list, a click on a row, pointer
    // moves at list point (x, y), the release.
    void MouseDown();
    void ItemClick();
    void MouseMove(int x, int y);
    void MouseUp();

    bool ListButtonDown() const { return m_listButtonDown; }
    // The carried row, 0 when none (also after that row was removed).
    int DragRow() const { return m_dragRow; }

  private:
    void Exchange(int hoverRow);
    void ScrollAround(int hoverRow);

    IListControl& m_list;
    IWindowPointer& m_window;
    IListPointer& m_listPointer;
    ICursorPosition& m_cursor;
    std::string m_programFolder;
    bool m_listButtonDown = false;
    // Follows its row when rows above it are removed; 0 once the row is gone.
    int m_dragRow = 0;
};

}  // namespace vellumar
