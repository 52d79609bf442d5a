/*
 * Checks FileList, which removes and clears rows and lets the user carry a row up and down the
 * list by pressing on it and moving the mouse. The fixture wires FileList to an in-memory list
 * with fixed row geometry, a window pointer whose value can block removal, a list pointer that
 * records the drag icon shown, and a cursor with a settable screen height. ClickRow selects a row,
 * presses, then sends the item click, after which each move carries the pressed row. The free
 * functions IsAlreadyListed and DragOverEffect are checked last.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "filelist/FileList.h"
#include "filelist/MemoryList.h"
#include "tests/support/RecordingPointer.h"

namespace vellumar {
namespace {

class ListPointer final : public IListPointer {
  public:
    // Records the last thing shown, either an icon path or "arrow", and whether manual drag-out
    // was switched on.
    void ShowDragPointer(const std::string& iconFile) override { shown = iconFile; }
    void ShowArrow() override { shown = "arrow"; }
    void SetManualDragOut() override { manualDragOut = true; }
    std::string shown;
    bool manualDragOut = false;
};

class Cursor final : public ICursorPosition {
  public:
    int ScreenY() const override { return y; }
    // Screen height used for scrolling; 330 lies between the thresholds below, so the carry tests
    // do not scroll.
    int y = 330;
};

// y of the middle of a row in MemoryList's geometry.
int RowY(int row) {
    // Rows are 1-based and 10 high, so row 1 spans 0 to 9 with its middle at 5, and row 3 has its
    // middle at 25.
    return (row - 1) * 10 + 5;
}

struct Fixture {
    explicit Fixture(std::vector<std::string> rows) : list(std::move(rows)) {}
    MemoryList list;
    test::RecordingPointer window;
    ListPointer listPointer;
    Cursor cursor;
    // The drag icon is looked up in this folder, giving /opt/vellumar/drag.ico.
    FileList files{list, window, listPointer, cursor, "/opt/vellumar"};

    void ClickRow(int row) {
        list.Select(row);
        files.MouseDown();
        files.ItemClick();
    }
};

using Rows = std::vector<std::string>;

TEST(FileListRemoval, RemovesOnlyTheSelectedRowAndOnlyWhenAllowed) {
    struct Case {
        const char* name;
        Rows rows;
        int selected;
        int pointer;
        Rows expected;
    };
    // Removal needs a selected row and a pointer value other than the one in the "while busy"
    // case; 99 does not block it. A selection of 0 means none, and an empty list is left alone.
    const std::vector<Case> cases = {
        {"selected middle row", {"a", "b", "c"}, 2, 0, {"a", "c"}},
        {"while busy", {"a", "b", "c"}, 2, 11, {"a", "b", "c"}},
        {"hand pointer is not busy", {"a", "b"}, 1, 99, {"b"}},
        {"no row selected", {"a", "b"}, 0, 0, {"a", "b"}},
        {"empty list", {}, 0, 0, {}},
    };
    for (const Case& c : cases) {
        Fixture f(c.rows);
        f.list.Select(c.selected);
        f.window.current = c.pointer;
        f.files.RemoveSelected();
        EXPECT_EQ(f.list.Rows(), c.expected) << c.name;
    }
}

TEST(FileListRemoval, ClearIsRefusedWhileBusy) {
    Fixture f({"a", "b"});
    // Clear is refused while busy and allowed with the default pointer.
    f.window.current = IWindowPointer::kBusy;
    f.files.Clear();
    EXPECT_EQ(f.list.Count(), 2);
    f.window.current = IWindowPointer::kDefault;
    f.files.Clear();
    EXPECT_EQ(f.list.Count(), 0);
}

TEST(FileListCarry, CarryingRowOneOverTheNextRowsMovesItDown) {
    Fixture f({"/b/1.epub", "/b/2.epub", "/b/3.epub", "/b/4.epub"});
    // The click shows the drag icon and switches the list to manual drag-out.
    f.ClickRow(1);
    EXPECT_EQ(f.listPointer.shown, "/opt/vellumar/drag.ico");
    EXPECT_TRUE(f.listPointer.manualDragOut);
    // Each move over the next row swaps it with the carried row, so row 1 travels to the end, and
    // the selection and DragRow follow it to row 4.
    for (int row : {2, 3, 4}) {
        f.files.MouseMove(1, RowY(row));
    }
    EXPECT_EQ(f.list.Rows(), (Rows{"/b/2.epub", "/b/3.epub", "/b/4.epub", "/b/1.epub"}));
    EXPECT_EQ(f.list.SelectedRow(), 4);
    EXPECT_EQ(f.files.DragRow(), 4);

    // Releasing ends the press and shows the arrow but keeps DragRow, which a later press can
    // carry again.
    f.files.MouseUp();
    EXPECT_FALSE(f.files.ListButtonDown());
    EXPECT_EQ(f.listPointer.shown, "arrow");
    EXPECT_EQ(f.files.DragRow(), 4);
}

TEST(FileListCarry, ExchangeRules) {
    struct Case {
        const char* name;
        Rows rows;
        int clicked;
        std::vector<int> movesOver;  // 0: below the last row
        Rows expected;
    };
    // The carried row swaps only with the row under the pointer: moving from row 1 straight over
    // row 4 swaps those two and leaves b and c in place. A row with the same text is skipped
    // without moving the carried row, so in the second case the move over row 3 swaps rows 1 and
    // 3.
    const std::vector<Case> cases = {
        {"equal texts never exchange", {"x", "x", "y"}, 1, {2}, {"x", "x", "y"}},
        {"equal texts are skipped, later rows still exchange",
         {"x", "x", "y"},
         1,
         {2, 3},
         {"y", "x", "x"}},
        {"a skipped row keeps its place", {"a", "b", "c", "d"}, 1, {4}, {"d", "b", "c", "a"}},
        {"moving up", {"a", "b", "c"}, 3, {2, 1}, {"c", "a", "b"}},
        {"empty space exchanges nothing", {"a", "b"}, 1, {0}, {"a", "b"}},
        {"the same row exchanges nothing", {"a", "b"}, 2, {2}, {"a", "b"}},
    };
    for (const Case& c : cases) {
        Fixture f(c.rows);
        f.ClickRow(c.clicked);
        for (int row : c.movesOver) {
            f.files.MouseMove(1, row == 0 ? 1000 : RowY(row));
        }
        EXPECT_EQ(f.list.Rows(), c.expected) << c.name;
    }
}

TEST(FileListCarry, MovesWithoutAPressedButtonOnlyResetThePointer) {
    Fixture f({"a", "b"});
    f.ClickRow(1);
    f.files.MouseUp();
    f.window.current = IWindowPointer::kCustom;
    // With the button up, a move only resets the pointer to the default.
    f.files.MouseMove(1, RowY(2));
    EXPECT_EQ(f.list.Rows(), (Rows{"a", "b"}));
    EXPECT_EQ(f.window.current, IWindowPointer::kDefault);

    // A later press on empty space carries the last carried row again, and
    // the busy pointer neither stops the exchange nor gets replaced.
    f.window.current = IWindowPointer::kBusy;
    // A press with no item click carries DragRow, still row 1, so the move over row 2 swaps the
    // two rows.
    f.files.MouseDown();
    f.files.MouseMove(1, RowY(2));
    EXPECT_EQ(f.list.Rows(), (Rows{"b", "a"}));
    EXPECT_EQ(f.window.current, IWindowPointer::kBusy);
}

TEST(FileListCarry, ARemovedOrClearedRowIsNeverTouched) {
    Fixture f({"a", "b", "c"});
    f.ClickRow(3);
    // Removing the carried row sets DragRow to 0, so the next press carries nothing.
    f.files.RemoveSelected();  // removes the carried row
    EXPECT_EQ(f.files.DragRow(), 0);
    f.files.MouseDown();
    f.files.MouseMove(1, RowY(1));  // would read row 3 if it still pointed there
    EXPECT_EQ(f.list.Rows(), (Rows{"a", "b"}));

    // The carried row follows when a row above it goes.
    Fixture g({"a", "b", "c"});
    g.ClickRow(3);
    g.list.Select(1);
    // Removing a row above the carried one shifts DragRow from 3 to 2, so it still points at c.
    g.files.RemoveSelected();
    EXPECT_EQ(g.files.DragRow(), 2);
    g.files.MouseMove(1, RowY(1));
    EXPECT_EQ(g.list.Rows(), (Rows{"c", "b"}));

    Fixture h({"a", "b"});
    h.ClickRow(2);
    // Clear forgets the carried row too, so the new row 1 is not swapped.
    h.files.Clear();
    h.list.Add("new");
    h.files.MouseDown();
    h.files.MouseMove(1, RowY(1));
    EXPECT_EQ(h.list.Rows(), (Rows{"new"}));
}

TEST(FileListCarry, ScrollsByTheScreenHeightOfThePointer) {
    struct Case {
        int screenY;
        int from;
        int over;
        std::vector<int> scrolled;
    };
    // Five rows; the carried row moves from `from` onto `over`.
    const std::vector<Case> cases = {
        {304, 2, 1, {}},   // no row above row 1
        {304, 1, 2, {1}},  // the row above
        {305, 1, 2, {}},  {364, 1, 2, {}},
        {365, 1, 2, {3}}, {365, 4, 5, {}},  // no row below the last
        {900, 2, 3, {4}},
    };
    // After a swap, the pointer's screen height decides the scrolling: below 305 the row above the
    // new position is made visible, from 365 up the row below it, and in between nothing; past
    // either end of the list nothing is scrolled. For example, y 900 with row 2 carried onto row 3
    // makes row 4 visible.
    for (const Case& c : cases) {
        Fixture f({"1", "2", "3", "4", "5"});
        f.cursor.y = c.screenY;
        f.ClickRow(c.from);
        f.files.MouseMove(1, RowY(c.over));
        EXPECT_EQ(f.list.EnsuredVisible(), c.scrolled)
            << c.screenY << " " << c.from << "->" << c.over;
    }
    // Without an exchange nothing scrolls.
    Fixture f({"1", "1"});
    // Equal texts never swap, so even a height that would scroll leaves the list unscrolled.
    f.cursor.y = 0;
    f.ClickRow(1);
    f.files.MouseMove(1, RowY(2));
    EXPECT_TRUE(f.list.EnsuredVisible().empty());
}

TEST(FileListQueries, IsAlreadyListedComparesExactly) {
    MemoryList empty;
    // Whole rows are compared byte for byte, so a case difference, a trailing space or a mere
    // prefix does not match; an empty list holds nothing.
    EXPECT_FALSE(IsAlreadyListed(empty, ""));
    MemoryList list({"/books/A.epub", "/books/b.epub", "/books/b.epub"});
    EXPECT_TRUE(IsAlreadyListed(list, "/books/b.epub"));
    EXPECT_TRUE(IsAlreadyListed(list, "/books/A.epub"));
    EXPECT_FALSE(IsAlreadyListed(list, "/books/a.epub"));
    EXPECT_FALSE(IsAlreadyListed(list, "/books/A.epub "));
    EXPECT_FALSE(IsAlreadyListed(list, "/books"));
}

TEST(FileListQueries, OnlyFileListsMayBeDroppedAndNeverAsAMove) {
    // Anything that is not a file list is refused, and Copy and Link pass through unchanged.
    EXPECT_EQ(DragOverEffect(false, DropEffect::Copy), DropEffect::None);
    EXPECT_EQ(DragOverEffect(true, DropEffect::Copy), DropEffect::Copy);
    EXPECT_EQ(DragOverEffect(true, DropEffect::Link), DropEffect::Link);
    // The source would delete its files after a move.
    EXPECT_EQ(DragOverEffect(true, DropEffect::Move), DropEffect::None);
}

}  // namespace
}  // namespace vellumar
