#pragma once

#include <QPointer>
#include <QWidget>

#include "app/ApplicationTitle.h"
#include "filelist/Dialogs.h"

namespace vellumar {

// The program's modal dialogs with Qt: the folder chooser (folders only), the
// open-file dialog with multiple selection, the save-file dialog and the
// input box, all owned by the main window.
class QtDialogs final : public IDialogs {
  public:
    explicit QtDialogs(const ApplicationTitle& title) : m_title(title) {}
    void SetOwner(QWidget* owner) { m_owner = owner; }

    std::string BrowseForFolder(const std::string& title, const std::string& startFolder) override;
    std::vector<std::string> OpenFileNames(const std::string& title,
                                           const std::string& filter) override;
    std::optional<std::string> InputBox(const std::string& prompt, const std::string& title,
                                        const std::string& preset) override;
    std::string SaveFileName(const std::string& title, const std::string& filter,
                             const std::string& suggested) override;

  private:
    const ApplicationTitle& m_title;
    QPointer<QWidget> m_owner;
};

}  // namespace vellumar
