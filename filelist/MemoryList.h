#pragma once

#include <string>
#include <vector>

#include "filelist/ListControl.h"

namespace vellumar {

// A file list kept in memory: the list of programs without a window (the
// command line, benchmarks) and of tests. A row number outside 1..Count()
// raises error 9, as the window's list refuses a bad index. Rows are
// kRowHeight units high from y = 0, so hit tests work without a window.
class MemoryList final : public IListControl {
  public:
    static constexpr int kRowHeight = 10;

    explicit MemoryList(std::vector<std::string> rows = {});

    int Count() const override;
    std::string Text(int row) const override;
    void SetText(int row, const std::string& text) override;
    void Add(const std::string& text) override;
    void Remove(int row) override;
    void Clear() override;
    int SelectedRow() const override { return m_selected; }
    // Row 0 selects nothing.
    void Select(int row) override;
    void EnsureVisible(int row) override;
    int HitTest(int x, int y) const override;

    const std::vector<std::string>& Rows() const { return m_rows; }
    // Every row EnsureVisible was asked for, in order.
    const std::vector<int>& EnsuredVisible() const { return m_ensuredVisible; }

  private:
    std::size_t Index(int row) const;

    std::vector<std::string> m_rows;
    int m_selected = 0;
    std::vector<int> m_ensuredVisible;
};

}  // namespace vellumar
