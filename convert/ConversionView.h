#pragma once

#include <string>

#include "base/ProgressDisplay.h"
#include "base/WindowPointer.h"
#include "convert/BookResult.h"

namespace vellumar {

// What the conversion run sees of the main window: the file list's rows, the
// output location choice, the window's pointer (IWindowPointer) and the
// progress bar. Form1 adapts itself to it; tests script it. Every call reads
// the window as it is at that moment, so rows added or moved meanwhile are
// seen when reached.
class IConversionView : public IWindowPointer {
  public:
    virtual ~IConversionView() = default;

    virtual int RowCount() const = 0;
    // Text of row `row`, counted from 1; raises when there is no such row.
    virtual std::string RowText(int row) const = 0;

    // "Save results to this folder:" and "Save results in folder of original file".
    virtual bool Option1Selected() const = 0;
    virtual bool Option2Selected() const = 0;
    // The output folder's text box.
    virtual std::string FolderText() const = 0;

    // The progress bar; null when the window has none.
    virtual IProgressDisplay* Progress() = 0;

    // The result of the book `result.source` changed; `row` is where the run
    // read it (the row may have been moved since).
    virtual void ShowResult(int row, const BookResult& result) = 0;
    // Book `book` of `count` is being converted; (0, 0) when the run is over.
    virtual void ShowBatchPosition(int book, int count) = 0;
};

}  // namespace vellumar
