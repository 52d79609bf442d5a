/*
 * Wraps Qt's static file and input dialogs. Each one turns the std::string arguments into QString
 * and the result back, and is parented to the window given to SetOwner. Cancelling gives an empty
 * string or list, except in InputBox, which answers nullopt.
 */
#include "app/QtDialogs.h"

#include <QFileDialog>
#include <QInputDialog>

namespace vellumar {

// The title is used as given here and in OpenFileNames; the other two dialogs pass theirs through
// m_title.Or.
std::string QtDialogs::BrowseForFolder(const std::string& title, const std::string& startFolder) {
    const QString folder = QFileDialog::getExistingDirectory(m_owner, QString::fromStdString(title),
                                                             QString::fromStdString(startFolder),
                                                             QFileDialog::ShowDirsOnly);
    return folder.toStdString();
}

std::vector<std::string> QtDialogs::OpenFileNames(const std::string& title,
                                                  const std::string& filter) {
    // The empty QString leaves the starting folder to Qt; the filter uses Qt's syntax, such as
    // "Text (*.txt)".
    const QStringList files = QFileDialog::getOpenFileNames(
        m_owner, QString::fromStdString(title), QString(), QString::fromStdString(filter));
    std::vector<std::string> result;
    result.reserve(static_cast<std::size_t>(files.size()));
    for (const QString& file : files) {
        result.push_back(file.toStdString());
    }
    return result;
}

std::optional<std::string> QtDialogs::InputBox(const std::string& prompt, const std::string& title,
                                               const std::string& preset) {
    // ok is what tells OK on an empty field (an empty string) from Cancel (nullopt).
    bool ok = false;
    const QString answer = QInputDialog::getText(m_owner, QString::fromStdString(m_title.Or(title)),
                                                 QString::fromStdString(prompt), QLineEdit::Normal,
                                                 QString::fromStdString(preset), &ok);
    if (!ok) {
        return std::nullopt;
    }
    return answer.toStdString();
}

std::string QtDialogs::SaveFileName(const std::string& title, const std::string& filter,
                                    const std::string& suggested) {
    // suggested is the start path, so it may hold a folder and a file name together.
    return QFileDialog::getSaveFileName(m_owner, QString::fromStdString(m_title.Or(title)),
                                        QString::fromStdString(suggested),
                                        QString::fromStdString(filter))
        .toStdString();
}

}  // namespace vellumar
