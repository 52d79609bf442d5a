#pragma once

#include <string>

#include "base/ProgressDisplay.h"
#include "base/WindowPointer.h"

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
};

}  // namespace vellumar
