#pragma once

#include <sys/stat.h>

#include <string>

namespace vellumar {

// What names one book whatever the path's spelling: the file's device and
// inode (so links, "..", doubled separators and hard links all give one key),
// behind a NUL that no path holds; the path itself when the file cannot be
// looked at.
inline std::string BookKey(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return path;
    }
    return std::string(1, '\0') + std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino);
}

// The list control that holds the file list: one row per input file, rows
// numbered from 1, duplicates allowed. The window's ListView1 implements it;
// tests use a plain vector-backed list.
class IListControl {
  public:
    virtual ~IListControl() = default;

    virtual int Count() const = 0;
    // Text of row `row` (1..Count()).
    virtual std::string Text(int row) const = 0;
    virtual void SetText(int row, const std::string& text) = 0;
    // Appends a row at the end.
    virtual void Add(const std::string& text) = 0;
    virtual void Remove(int row) = 0;
    virtual void Clear() = 0;
    // The selected row, 0 when none is selected.
    virtual int SelectedRow() const = 0;
    virtual void Select(int row) = 0;
    // Scrolls so that `row` is visible.
    virtual void EnsureVisible(int row) = 0;
    // The row at point (x, y) of the list, 0 when there is none.
    virtual int HitTest(int x, int y) const = 0;
    // True when some row's text equals `text` exactly. A list that can answer
    // without reading every row overrides it.
    virtual bool Contains(const std::string& text) const {
        for (int row = 1; row <= Count(); ++row) {
            if (Text(row) == text) {
                return true;
            }
        }
        return false;
    }
    // True when some row names the same file as `path` (BookKey). A list that
    // can answer without reading every row overrides it.
    virtual bool ContainsBook(const std::string& path) const {
        const std::string key = BookKey(path);
        for (int row = 1; row <= Count(); ++row) {
            if (BookKey(Text(row)) == key) {
                return true;
            }
        }
        return false;
    }
};

}  // namespace vellumar
