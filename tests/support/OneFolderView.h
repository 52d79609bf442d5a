#pragma once

#include <string>
#include <vector>

#include "base/ProgressDisplay.h"
#include "convert/ConversionView.h"

namespace vellumar::test {

// The window as a conversion run sees it, reduced to a fixed list of books
// whose results all go into one folder; the progress bar only keeps its
// latest text and value, and the rows' results are not shown. For end-to-end tests and benchmarks.
class OneFolderView final : public IConversionView, public IProgressDisplay {
  public:
    OneFolderView() = default;
    OneFolderView(std::vector<std::string> books, std::string resultFolder)
        : rows(std::move(books)), folder(std::move(resultFolder)) {}

    int RowCount() const override { return static_cast<int>(rows.size()); }
    std::string RowText(int row) const override { return rows.at(std::size_t(row - 1)); }
    bool Option1Selected() const override { return true; }
    bool Option2Selected() const override { return false; }
    std::string FolderText() const override { return folder; }
    int MousePointer() const override { return m_pointer; }
    void SetMousePointer(int pointer) override { m_pointer = pointer; }
    IProgressDisplay* Progress() override { return this; }
    std::string Text() const override { return m_text; }
    void SetText(const std::string& text) override { m_text = text; }
    double Value() const override { return m_value; }
    void SetValue(double value) override { m_value = value; }
    void ShowResult(int /*row*/, const BookResult& /*result*/) override {}
    void ShowBatchPosition(int /*book*/, int /*count*/) override {}

    std::vector<std::string> rows;
    std::string folder;

  private:
    int m_pointer = 0;
    std::string m_text = "Progress Bar";
    double m_value = 0;
};

}  // namespace vellumar::test
