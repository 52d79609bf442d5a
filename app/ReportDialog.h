#pragma once

#include <QDialog>

#include "base/MessageBox.h"

class QPlainTextEdit;
class QPushButton;

namespace vellumar {

// A message box for a text with a long list below it (the closing message and
// its failures): the text on top, the list in an area that scrolls and whose
// lines can be selected and copied, then the request's action button (when it
// names one) and OK. However long the list, the dialog stays inside the
// available area of its screen, OK included.
class ReportDialog final : public QDialog {
  public:
    ReportDialog(QWidget* owner, const QString& title, const MessageRequest& request);

    // Ok, or Action when the action button closed the dialog.
    MessageResult Answer() const { return m_answer; }

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    // Keeps the dialog inside the screen it opens on.
    void FitScreen();

    QPlainTextEdit* m_details = nullptr;
    MessageResult m_answer = MessageResult::Ok;
};

}  // namespace vellumar
