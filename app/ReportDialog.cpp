/*
 * Builds a modal dialog with a wrapping, selectable text, an optional read-only details list, OK
 * and an optional action button. The constructor only lays out the widgets. On each show event,
 * FitScreen measures the list by its lines and has FitOnScreen bound the dialog to the screen. It
 * centres the dialog on a visible owner, or else on the screen. Answer stays Ok unless the action
 * button closed the dialog.
 */
#include "app/ReportDialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "app/ScreenFit.h"

namespace vellumar {

namespace {

// The list shows this many lines before it scrolls, screen permitting.
constexpr int kListedLines = 12;

}  // namespace

ReportDialog::ReportDialog(QWidget* owner, const QString& title, const MessageRequest& request)
    : QDialog(owner) {
    setObjectName(QStringLiteral("ReportDialog"));
    setWindowTitle(title);
    setModal(true);
    auto* layout = new QVBoxLayout(this);

    auto* text = new QLabel(QString::fromStdString(request.text), this);
    text->setObjectName(QStringLiteral("ReportText"));
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    layout->addWidget(text);

    if (!request.details.empty()) {
        m_details = new QPlainTextEdit(this);
        m_details->setObjectName(QStringLiteral("ReportDetails"));
        m_details->setAccessibleName(QStringLiteral("Files that could not be converted"));
        m_details->setReadOnly(true);
        // A long reason wraps, so that it is read without scrolling sideways.
        m_details->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        m_details->setPlainText(QString::fromStdString(request.details));
        const QFontMetrics metrics(m_details->font());
        // The list is at least three lines tall and forty average characters wide, so it stays
        // usable on a small screen.
        m_details->setMinimumHeight(metrics.lineSpacing() * 3);
        m_details->setMinimumWidth(metrics.averageCharWidth() * 40);
        layout->addWidget(m_details, 1);
    }

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
    ok->setDefault(true);
    if (!request.action.empty()) {
        // Its first letter is its key (Alt and the letter).
        QPushButton* action =
            buttons->addButton(QStringLiteral("&") + QString::fromStdString(request.action),
                               QDialogButtonBox::ActionRole);
        action->setObjectName(QStringLiteral("ReportAction"));
        // The action button is not auto-default, so Enter still goes to OK, the default button.
        action->setAutoDefault(false);
        // The action also closes the dialog through accept, like OK; only m_answer tells the two
        // apart.
        connect(action, &QPushButton::clicked, this, [this] {
            m_answer = MessageResult::Action;
            accept();
        });
    }
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
    ok->setFocus();
}

void ReportDialog::FitScreen() {
    QSize wanted = sizeHint();
    if (m_details != nullptr) {
        // Room for a dozen lines of the list, each wrapped once, and for wide
        // lines; the screen may give less, and the list scrolls.
        const QFontMetrics metrics(m_details->font());
        // For example, with 30 detail lines and a 16-pixel line spacing, 12 lines count, giving 16
        // × 25 = 400 pixels plus twice the frame; a 2-line list gets 16 × 5 = 80.
        const int lines = std::min(m_details->blockCount(), kListedLines);
        const int listHeight =
            metrics.lineSpacing() * (2 * lines + 1) + 2 * m_details->frameWidth();
        // The layout's own hint for the list is replaced by that height, and the width is at least
        // a hundred average characters.
        wanted.setHeight(wanted.height() - m_details->sizeHint().height() + listHeight);
        wanted.setWidth(std::max(wanted.width(), metrics.averageCharWidth() * 100));
    }
    const QWidget* owner = parentWidget();
    FitOnScreen(*this, wanted,
                owner != nullptr && owner->isVisible() ? owner->frameGeometry().center()
                                                       : ScreenCentre(*this));
}

void ReportDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FitScreen();
}

}  // namespace vellumar
