/*
 * Shows a MessageRequest modally and maps the pressed button to a MessageResult. Requests with
 * details or an action go to ReportDialog, and the rest go to a plain QMessageBox.
 */
#include "app/QtMessageBox.h"

#include <QMessageBox>

#include "app/ReportDialog.h"

namespace vellumar {

MessageResult QtMessageBox::Show(const MessageRequest& request) {
    if (!request.details.empty() || !request.action.empty()) {
        ReportDialog report(m_owner, QString::fromStdString(m_title.Or(request.title)), request);
        report.exec();
        return report.Answer();
    }
    QMessageBox box(m_owner);
    box.setWindowTitle(QString::fromStdString(m_title.Or(request.title)));
    box.setTextFormat(Qt::PlainText);
    box.setText(QString::fromStdString(request.text));
    box.setIcon(request.icon == MessageIcon::Warning ? QMessageBox::Warning : QMessageBox::NoIcon);
    if (request.buttons == MessageButtons::YesNo) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(QMessageBox::Yes);
    } else {
        box.setStandardButtons(QMessageBox::Ok);
    }
    // Closing a Yes/No box in any way other than Yes, for example with Escape, counts as No; an OK
    // box answers Ok.
    const int answer = box.exec();
    if (request.buttons == MessageButtons::YesNo) {
        return answer == QMessageBox::Yes ? MessageResult::Yes : MessageResult::No;
    }
    return MessageResult::Ok;
}

}  // namespace vellumar
