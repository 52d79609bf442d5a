#pragma once

#include <QHash>
#include <QTreeWidget>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "convert/BookResult.h"
#include "filelist/FileList.h"
#include "filelist/ListControl.h"

namespace vellumar {

// ListView1: the file list in report view, one row per path, no in-place
// editing, single selection. A row shows its file's name, its folder (both
// cut in the middle when long, the whole path in the row's tooltip) and what
// became of the book in the latest run: an icon and a word, the reason of a
// failure in the tooltip. A result belongs to its path: it moves with the path
// when rows are exchanged and goes when the last row of the path goes. It
// reports the mouse, key and drag events the window's handlers need and offers
// the list operations of the file list logic. It never starts a drag of its own
// rows; it accepts drops of files.
class ListView final : public QTreeWidget, public IListControl, public IListPointer {
  public:
    // The window's handlers; each one may be left empty.
    struct Handlers {
        std::function<void()> mouseDown;
        std::function<void()> itemClick;
        std::function<void(int x, int y)> mouseMove;
        std::function<void()> mouseUp;
        std::function<void()> dblClick;
        std::function<void(int keyCode, int shift)> keyDown;
        std::function<DropEffect(bool offersFileList, DropEffect offered)> dragOver;
        std::function<void(const std::vector<std::string>& paths)> dragDrop;
    };
    // The key code of the Delete key.
    static constexpr int kKeyDelete = 46;
    enum Column { kNameColumn, kFolderColumn, kStatusColumn, kColumns };

    explicit ListView(QWidget* parent = nullptr);
    void SetHandlers(Handlers handlers) { m_handlers = std::move(handlers); }

    int Count() const override;
    // Rows outside 1..Count() raise 9 "Subscript out of range".
    std::string Text(int row) const override;
    void SetText(int row, const std::string& text) override;
    void Add(const std::string& text) override;
    void Remove(int row) override;
    void Clear() override;
    int SelectedRow() const override;
    void Select(int row) override;
    void EnsureVisible(int row) override;
    // (x, y) in the list's viewport.
    int HitTest(int x, int y) const override;
    // Answers from an index of the row texts, kept by the operations above.
    bool Contains(const std::string& text) const override;
    // Answers from an index of the rows' BookKey, kept the same way.
    bool ContainsBook(const std::string& path) const override;

    // Shows `result` for its path; `row` is where it is expected.
    void ShowResult(int row, const BookResult& result);
    // The result shown on `row`, null when the row has none.
    const BookResult* Result(int row) const;
    // The results of the rows that have one, in the rows' order.
    std::vector<BookResult> Results() const;
    // Shares the list's width among its columns, unless the user has moved a
    // column's edge.
    void FitColumns();

    void ShowDragPointer(const std::string& iconFile) override;
    void ShowArrow() override;
    void SetManualDragOut() override;
    // The list's own pointer value: 0 until a row click, then 99 or 1.
    int ListPointer() const { return m_listPointer; }

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    // A row keeps its path's bytes as they came, so that a name that is not
    // valid UTF-8 reaches the converter unchanged; the text shown is
    // ReadableText of them.
    static constexpr int kBytesRole = Qt::UserRole;
    // The row's BookKey, as it was when the row got its text, when it is not
    // the text itself.
    static constexpr int kKeyRole = Qt::UserRole + 1;
    class Row;
    static QByteArray Bytes(const QTreeWidgetItem* item);
    // The row's BookKey.
    static QByteArray Key(const QTreeWidgetItem* item);
    void Store(QTreeWidgetItem* item, const std::string& text);
    QTreeWidgetItem* Item(int row) const;
    void FilterDrag(QDragMoveEvent* event);
    static Qt::DropAction TakenAction(const QDropEvent* event);
    void Forget(const QTreeWidgetItem* item);
    void ShowStatus(QTreeWidgetItem* item) const;
    QString ToolTip(const QTreeWidgetItem* item) const;

    Handlers m_handlers;
    // How many rows hold each text; rows change only through this class.
    QHash<QByteArray, int> m_textCounts;
    // How many rows name each book (BookKey of the text), kept alike.
    QHash<QByteArray, int> m_bookCounts;
    // The latest result of each text's book.
    QHash<QByteArray, BookResult> m_results;
    bool m_fitting = false;
    bool m_userSized = false;
    int m_listPointer = 0;
};

// How a path (bytes) is shown: as UTF-8, a byte that does not fit shown as
// the replacement mark.
QString ReadableText(const std::string& bytes);

// The local file paths of dragged data, their bytes as the data carries them,
// or nullopt when the data is not a list of local files.
std::optional<std::vector<std::string>> DraggedFiles(const QMimeData* data);

// The paths of a "text/uri-list" (RFC 2483: one URI a line, "#" comments),
// each percent-decoded to its bytes; nullopt when an entry is not a file of
// this machine ("file:///..." or "file://localhost/...").
std::optional<std::vector<std::string>> LocalPathsOfUriList(const QByteArray& uriList);

}  // namespace vellumar
