#pragma once

#include <QPointer>
#include <QWidget>

#include "app/ApplicationTitle.h"
#include "base/MessageBox.h"

namespace vellumar {

// Message boxes shown with QMessageBox, modal to the owner window; an empty
// title shows the application title. Texts are plain text, never markup. A
// request with details or an action is shown as a ReportDialog.
class QtMessageBox final : public IMessageBox {
  public:
    explicit QtMessageBox(const ApplicationTitle& title) : m_title(title) {}
    void SetOwner(QWidget* owner) { m_owner = owner; }
    MessageResult Show(const MessageRequest& request) override;

  private:
    const ApplicationTitle& m_title;
    QPointer<QWidget> m_owner;
};

}  // namespace vellumar
