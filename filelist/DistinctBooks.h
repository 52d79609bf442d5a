#pragma once

#include <string>

#include "filelist/ListControl.h"

namespace vellumar {

// The file list as the window's ways of adding rows see it: a book that some
// row names already (the same BookKey) is not appended a second time, only
// counted; every other operation goes to the list as it is.
class DistinctBooks final : public IListControl {
  public:
    explicit DistinctBooks(IListControl& list) : m_list(list) {}

    // Appends `text` unless the list names its book already.
    void Add(const std::string& text) override;
    // How many paths were not appended since the last call; starts again.
    int TakeSkipped();

    int Count() const override { return m_list.Count(); }
    std::string Text(int row) const override { return m_list.Text(row); }
    void SetText(int row, const std::string& text) override { m_list.SetText(row, text); }
    void Remove(int row) override { m_list.Remove(row); }
    void Clear() override { m_list.Clear(); }
    int SelectedRow() const override { return m_list.SelectedRow(); }
    void Select(int row) override { m_list.Select(row); }
    void EnsureVisible(int row) override { m_list.EnsureVisible(row); }
    int HitTest(int x, int y) const override { return m_list.HitTest(x, y); }
    bool Contains(const std::string& text) const override { return m_list.Contains(text); }
    bool ContainsBook(const std::string& path) const override { return m_list.ContainsBook(path); }

  private:
    IListControl& m_list;
    int m_skipped = 0;
};

}  // namespace vellumar
