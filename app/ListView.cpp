/*
 * Shows the list of books as a tree widget with one top-level row per path, numbered from 1. Each
 * row keeps its path as raw bytes; two count tables (exact path and book key) answer Contains and
 * ContainsBook, and a table of results keyed by path bytes feeds the status column and the
 * tooltips. Mouse, key and drag events go first to the base widget where needed, then to the
 * m_handlers callbacks. Dropped data becomes local paths only when every entry is a local file.
 */
#include "app/ListView.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QStyle>
#include <QToolTip>
#include <QUrl>

#include "app/PointerFile.h"
#include "base/RuntimeError.h"
#include "convert/BatchReport.h"
#include "files/Main.h"

namespace vellumar {

namespace {

// Any action other than copy, move or link, including ignore, becomes None.
DropEffect FromQt(Qt::DropAction action) {
    switch (action) {
        case Qt::CopyAction:
            return DropEffect::Copy;
        case Qt::MoveAction:
            return DropEffect::Move;
        case Qt::LinkAction:
            return DropEffect::Link;
        default:
            return DropEffect::None;
    }
}

// None, or any other value, becomes IgnoreAction, which refuses the drop.
Qt::DropAction ToQt(DropEffect effect) {
    switch (effect) {
        case DropEffect::Copy:
            return Qt::CopyAction;
        case DropEffect::Move:
            return Qt::MoveAction;
        case DropEffect::Link:
            return Qt::LinkAction;
        default:
            return Qt::IgnoreAction;
    }
}

// The return after the switch covers a status value outside the listed ones.
QStyle::StandardPixmap StatusIcon(const BookResult& result) {
    switch (result.status) {
        case BookStatus::Waiting:
            return QStyle::SP_MediaPause;
        case BookStatus::Converting:
            return QStyle::SP_MediaPlay;
        case BookStatus::Converted:
            return QStyle::SP_DialogApplyButton;
        case BookStatus::Failed:
            return QStyle::SP_MessageBoxCritical;
        case BookStatus::Stopped:
            return QStyle::SP_MediaStop;
    }
    return QStyle::SP_MediaPause;
}

}  // namespace

// The stored bytes are left unchanged; only the text that is shown is converted.
QString ReadableText(const std::string& bytes) {
    // A byte that is not part of valid UTF-8 shows as the replacement mark.
    return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
}

std::optional<std::vector<std::string>> LocalPathsOfUriList(const QByteArray& uriList) {
    std::vector<std::string> paths;
    for (QByteArray line : uriList.split('\n')) {
        // Trimming also removes the carriage return that ends each line of a uri-list.
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith('#')) {
            continue;
        }
        static const QByteArray kScheme = "file://";
        // The scheme is compared without regard to case.
        if (!line.left(kScheme.size()).toLower().startsWith(kScheme)) {
            return std::nullopt;
        }
        line = line.mid(kScheme.size());
        const qsizetype slash = line.indexOf('/');
        const QByteArray host = slash < 0 ? line : line.left(slash);
        if (slash < 0 || !(host.isEmpty() || host.toLower() == "localhost")) {
            return std::nullopt;
        }
        paths.push_back(QByteArray::fromPercentEncoding(line.mid(slash)).toStdString());
    }
    // A list made only of comments or blank lines does not count as offering files.
    if (paths.empty()) {
        return std::nullopt;
    }
    return paths;
}

std::optional<std::vector<std::string>> DraggedFiles(const QMimeData* data) {
    if (data == nullptr || !data->hasUrls()) {
        return std::nullopt;
    }
    // The list as it was sent, not as URLs: those turn bytes that are not
    // UTF-8 into replacement marks, and the file could no longer be found.
    static const QString kUriList = QStringLiteral("text/uri-list");
    if (data->hasFormat(kUriList)) {
        return LocalPathsOfUriList(data->data(kUriList));
    }
    // This fallback runs when the source gives URLs but no raw uri-list, and it refuses the drop
    // as soon as one URL is not local.
    std::vector<std::string> paths;
    for (const QUrl& url : data->urls()) {
        if (!url.isLocalFile()) {
            return std::nullopt;
        }
        paths.push_back(url.toLocalFile().toStdString());
    }
    if (paths.empty()) {
        return std::nullopt;
    }
    return paths;
}

// Three columns with empty headers, single selection, no editing and drop-only; mouse tracking on
// the viewport sends move events even when no button is held.
ListView::ListView(QWidget* parent) : QTreeWidget(parent) {
    setColumnCount(kColumns);
    setHeaderLabels({QString(), QString(), QString()});
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // A long name keeps its start and its end; the whole path is in the
    // tooltip, and the user may still widen a column past the control's edge
    // and scroll sideways.
    setTextElideMode(Qt::ElideMiddle);
    header()->setStretchLastSection(false);
    header()->setSectionResizeMode(QHeaderView::Interactive);
    // FitColumns' own resizes also raise sectionResized; m_fitting tells them apart, so only a
    // resize by the user sets m_userSized and stops automatic fitting.
    connect(header(), &QHeaderView::sectionResized, this, [this] {
        if (!m_fitting) {
            m_userSized = true;
        }
    });
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setDragEnabled(false);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DropOnly);
    viewport()->setMouseTracking(true);
}

// Rows are numbered from 1: row 1 is topLevelItem(0), and 0 or a number above Count raises
// subscript out of range under the name ListView1.
QTreeWidgetItem* ListView::Item(int row) const {
    if (row < 1 || row > topLevelItemCount()) {
        Raise(err::kSubscriptOutOfRange, "ListView1");
    }
    return topLevelItem(row - 1);
}

int ListView::Count() const {
    return topLevelItemCount();
}

QByteArray ListView::Bytes(const QTreeWidgetItem* item) {
    return item->data(0, kBytesRole).toByteArray();
}

// A row keeps its path's bytes and, when it differs from them, its BookKey;
// the name and the folder it shows are made from the bytes when drawn, so a
// long list holds one copy of each path.
class ListView::Row final : public QTreeWidgetItem {
  public:
    // The name and folder are made from the bytes on each draw; the status text, the icon and the
    // stored roles come from the base item.
    QVariant data(int column, int role) const override {
        if (role == Qt::DisplayRole && (column == kNameColumn || column == kFolderColumn)) {
            const std::string path = Bytes(this).toStdString();
            return ReadableText(column == kNameColumn ? Main::FileNamePart(path)
                                                      : Main::FolderPart(path));
        }
        return QTreeWidgetItem::data(column, role);
    }
};

// Store leaves the key role empty when BookKey equals the path, so the path itself is then the
// key.
QByteArray ListView::Key(const QTreeWidgetItem* item) {
    const QVariant key = item->data(kNameColumn, kKeyRole);
    return key.isValid() ? key.toByteArray() : Bytes(item);
}

// Callers must Forget the old contents before storing again (SetText does this). Otherwise the
// counts drift, and Contains stays true for a path no row shows. Two rows with one path give
// m_textCounts[path] = 2.
void ListView::Store(QTreeWidgetItem* item, const std::string& text) {
    const QByteArray bytes = QByteArray::fromStdString(text);
    const std::string key = BookKey(text);
    ++m_textCounts[bytes];
    item->setData(kNameColumn, kBytesRole, bytes);
    if (key == text) {
        ++m_bookCounts[bytes];
        item->setData(kNameColumn, kKeyRole, QVariant());
    } else {
        const QByteArray keyBytes = QByteArray::fromStdString(key);
        ++m_bookCounts[keyBytes];
        item->setData(kNameColumn, kKeyRole, keyBytes);
    }
    // A path that already has a result, for example one kept through SetText, shows it at once.
    ShowStatus(item);
}

void ListView::ShowStatus(QTreeWidgetItem* item) const {
    const auto found = m_results.constFind(Bytes(item));
    if (found == m_results.constEnd()) {
        // A new row has nothing to clear, and a long list stays light.
        if (!item->text(kStatusColumn).isEmpty()) {
            item->setText(kStatusColumn, QString());
            item->setIcon(kStatusColumn, QIcon());
        }
        return;
    }
    // The status word and icon come from the result of the row's path, so every row holding that
    // path shows the same result.
    item->setText(kStatusColumn, QString::fromUtf8(StatusWord(*found)));
    item->setIcon(kStatusColumn, style()->standardIcon(StatusIcon(*found), nullptr, this));
}

// Results are stored by path, not by row. The given row is refreshed directly only when it still
// holds that path and no other row does; otherwise every row is scanned.
void ListView::ShowResult(int row, const BookResult& result) {
    const QByteArray bytes = QByteArray::fromStdString(result.source);
    if (!m_textCounts.contains(bytes)) {
        return;  // removed meanwhile
    }
    m_results.insert(bytes, result);
    if (row >= 1 && row <= Count() && Bytes(topLevelItem(row - 1)) == bytes &&
        m_textCounts.value(bytes) == 1) {
        ShowStatus(topLevelItem(row - 1));
        return;
    }
    // The row was moved, or its path stands in more rows than one.
    for (int i = 0; i < topLevelItemCount(); ++i) {
        if (Bytes(topLevelItem(i)) == bytes) {
            ShowStatus(topLevelItem(i));
        }
    }
}

// The pointer refers into m_results, so a later insertion, removal or Clear may invalidate it.
const BookResult* ListView::Result(int row) const {
    const auto found = m_results.constFind(Bytes(Item(row)));
    return found == m_results.constEnd() ? nullptr : &*found;
}

// Results come in row order and rows with no result are skipped; a path listed twice gives its
// result twice.
std::vector<BookResult> ListView::Results() const {
    std::vector<BookResult> results;
    for (int row = 1; row <= Count(); ++row) {
        if (const BookResult* result = Result(row)) {
            results.push_back(*result);
        }
    }
    return results;
}

QString ListView::ToolTip(const QTreeWidgetItem* item) const {
    const QByteArray bytes = Bytes(item);
    QString tip = ReadableText(bytes.toStdString());
    const auto found = m_results.constFind(bytes);
    if (found != m_results.constEnd()) {
        tip += QStringLiteral("\n") + QString::fromUtf8(StatusWord(*found));
        if (!found->reason.empty()) {
            tip += QStringLiteral(": ") + QString::fromStdString(found->reason);
        } else if (found->status == BookStatus::Converted) {
            tip += QStringLiteral(": ") + ReadableText(found->output);
        }
    }
    return tip;
}

bool ListView::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        if (const QTreeWidgetItem* item = itemAt(help->pos())) {
            QToolTip::showText(help->globalPos(), ToolTip(item), viewport());
            return true;
        }
    }
    return QTreeWidget::viewportEvent(event);
}

// The status column gets the width of "converted by calibre" plus the icon, margins and 16 pixels.
// The name column gets 11/20 of the rest and the folder column the remainder. With a 900-pixel
// viewport and a status width of 200, rest is 700, name 385 and folder 315.
void ListView::FitColumns() {
    if (m_userSized) {
        return;
    }
    m_fitting = true;
    const int status = fontMetrics().horizontalAdvance(QStringLiteral("converted by calibre")) +
                       iconSize().width() + 4 * style()->pixelMetric(QStyle::PM_HeaderMargin) + 16;
    const int rest = std::max(0, viewport()->width() - status);
    header()->resizeSection(kNameColumn, rest * 11 / 20);
    header()->resizeSection(kFolderColumn, rest - rest * 11 / 20);
    header()->resizeSection(kStatusColumn, status);
    m_fitting = false;
}

void ListView::resizeEvent(QResizeEvent* event) {
    QTreeWidget::resizeEvent(event);
    FitColumns();
}

// Returns the stored bytes, not the displayed text, which may contain replacement marks.
std::string ListView::Text(int row) const {
    return Bytes(Item(row)).toStdString();
}

// The counts move from the old path to the new one, but the old path's result stays in m_results.
void ListView::SetText(int row, const std::string& text) {
    QTreeWidgetItem* item = Item(row);
    Forget(item);
    Store(item, text);
}

void ListView::Add(const std::string& text) {
    auto* item = new Row();
    Store(item, text);
    addTopLevelItem(item);
}

// Forget runs before the check, so the result is dropped only when this was the last row showing
// the path.
void ListView::Remove(int row) {
    QTreeWidgetItem* item = Item(row);
    Forget(item);
    // A result is kept while some row shows its path; an exchange of rows
    // (SetText) keeps it for the row the path goes to.
    if (!m_textCounts.contains(Bytes(item))) {
        m_results.remove(Bytes(item));
    }
    delete takeTopLevelItem(row - 1);
}

// Clears the counts and the results together with the rows, so no stale result reappears when a
// path is added again.
void ListView::Clear() {
    m_textCounts.clear();
    m_bookCounts.clear();
    m_results.clear();
    clear();
}

bool ListView::Contains(const std::string& text) const {
    return m_textCounts.contains(QByteArray::fromStdString(text));
}

// Compares book keys, so a different path for the same book counts as already listed.
bool ListView::ContainsBook(const std::string& path) const {
    return m_bookCounts.contains(QByteArray::fromStdString(BookKey(path)));
}

void ListView::Forget(const QTreeWidgetItem* item) {
    const QByteArray text = Bytes(item);
    const auto it = m_textCounts.find(text);
    // An entry is erased at zero, so Contains turns false as soon as no row holds the path.
    if (it != m_textCounts.end() && --it.value() <= 0) {
        m_textCounts.erase(it);
    }
    const auto book = m_bookCounts.find(Key(item));
    if (book != m_bookCounts.end() && --book.value() <= 0) {
        m_bookCounts.erase(book);
    }
}

// Returns 0 when nothing is selected.
int ListView::SelectedRow() const {
    const QList<QTreeWidgetItem*> selected = selectedItems();
    return selected.isEmpty() ? 0 : indexOfTopLevelItem(selected.first()) + 1;
}

void ListView::Select(int row) {
    setCurrentItem(Item(row));
}

void ListView::EnsureVisible(int row) {
    scrollToItem(Item(row));
}

// x and y are viewport coordinates; 0 means no row is under them.
int ListView::HitTest(int x, int y) const {
    QTreeWidgetItem* item = itemAt(x, y);
    return item == nullptr ? 0 : indexOfTopLevelItem(item) + 1;
}

void ListView::ShowDragPointer(const std::string& iconFile) {
    // The pointer value 99 is recorded even when the file fails to load and the plain arrow shows
    // instead.
    m_listPointer = 99;
    if (const std::optional<QCursor> pointer = LoadPointerFile(iconFile)) {
        viewport()->setCursor(*pointer);
    } else {
        viewport()->setCursor(Qt::ArrowCursor);
    }
}

void ListView::ShowArrow() {
    m_listPointer = 1;
    viewport()->setCursor(Qt::ArrowCursor);
}

void ListView::SetManualDragOut() {
    setDragEnabled(false);
}

void ListView::mousePressEvent(QMouseEvent* event) {
    // The base handler runs first, so the selection is already updated when mouseDown and
    // itemClick read it; itemClick fires only when the press lands on a row.
    QTreeWidget::mousePressEvent(event);
    if (m_handlers.mouseDown) {
        m_handlers.mouseDown();
    }
    if (itemAt(event->position().toPoint()) != nullptr && m_handlers.itemClick) {
        m_handlers.itemClick();
    }
}

void ListView::mouseMoveEvent(QMouseEvent* event) {
    // With a button held the carry gesture owns the pointer: no rubber-band
    // selection following it.
    if (event->buttons() == Qt::NoButton) {
        QTreeWidget::mouseMoveEvent(event);
    }
    if (m_handlers.mouseMove) {
        const QPoint at = event->position().toPoint();
        m_handlers.mouseMove(at.x(), at.y());
    }
}

void ListView::mouseReleaseEvent(QMouseEvent* event) {
    QTreeWidget::mouseReleaseEvent(event);
    if (m_handlers.mouseUp) {
        m_handlers.mouseUp();
    }
}

void ListView::mouseDoubleClickEvent(QMouseEvent* event) {
    QTreeWidget::mouseDoubleClickEvent(event);
    if (m_handlers.dblClick) {
        m_handlers.dblClick();
    }
}

// Delete maps to kKeyDelete, letters and digits keep their Qt code, and every other key gives 0.
// The shift bits are 1 for Shift, 2 for Ctrl and 4 for Alt, so Ctrl+Shift+A gives Qt::Key_A with
// shift 3.
void ListView::keyPressEvent(QKeyEvent* event) {
    if (m_handlers.keyDown) {
        const int key = event->key();
        const bool plain =
            (key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9);
        const int keyCode = key == Qt::Key_Delete ? kKeyDelete : plain ? key : 0;
        int shift = 0;
        shift |= event->modifiers().testFlag(Qt::ShiftModifier) ? 1 : 0;
        shift |= event->modifiers().testFlag(Qt::ControlModifier) ? 2 : 0;
        shift |= event->modifiers().testFlag(Qt::AltModifier) ? 4 : 0;
        m_handlers.keyDown(keyCode, shift);
    }
    // Delete is kept from the base widget, so only the keyDown handler acts on it.
    if (event->key() != Qt::Key_Delete) {
        QTreeWidget::keyPressEvent(event);
    }
}

// What the list takes from a source: a copy when it offers one, whatever it
// proposes (a file manager proposes a move with Shift held, and would then
// delete its files), else a link, else a move, which the list refuses.
Qt::DropAction ListView::TakenAction(const QDropEvent* event) {
    for (const Qt::DropAction action : {Qt::CopyAction, Qt::LinkAction, Qt::MoveAction}) {
        if (event->possibleActions().testFlag(action)) {
            return action;
        }
    }
    return Qt::IgnoreAction;
}

// Enter and move share this check. The dragOver handler decides the effect, and without a handler
// every drag is refused.
void ListView::FilterDrag(QDragMoveEvent* event) {
    const bool offersFiles = DraggedFiles(event->mimeData()).has_value();
    const DropEffect offered = FromQt(TakenAction(event));
    const DropEffect effect =
        m_handlers.dragOver ? m_handlers.dragOver(offersFiles, offered) : DropEffect::None;
    if (effect == DropEffect::None) {
        event->setDropAction(Qt::IgnoreAction);
        event->ignore();
    } else {
        event->setDropAction(ToQt(effect));
        event->accept();
    }
}

void ListView::dragEnterEvent(QDragEnterEvent* event) {
    FilterDrag(event);
}

void ListView::dragMoveEvent(QDragMoveEvent* event) {
    FilterDrag(event);
}

void ListView::dropEvent(QDropEvent* event) {
    const std::optional<std::vector<std::string>> files = DraggedFiles(event->mimeData());
    // The drop works out its effect again with DragOverEffect from the same two inputs, and calls
    // dragDrop only when paths were read and the effect is not None.
    const DropEffect effect = DragOverEffect(files.has_value(), FromQt(TakenAction(event)));
    if (!files || effect == DropEffect::None) {
        event->ignore();
        return;
    }
    event->setDropAction(ToQt(effect));
    event->accept();
    if (m_handlers.dragDrop) {
        m_handlers.dragDrop(*files);
    }
}

}  // namespace vellumar
