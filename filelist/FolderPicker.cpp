#include "filelist/FolderPicker.h"

namespace vellumar::AddFolder {

std::string BrowseForFolder(IDialogs& dialogs, const std::string& title,
                            const std::string& startFolder) {
    std::string folder = dialogs.BrowseForFolder(title, startFolder);
    // Dialogs differ in whether they end a folder with its separator; the
    // answer has one form: only the root keeps it.
    while (folder.size() > 1 && folder.back() == '/') {
        folder.pop_back();
    }
    return folder;
}

}  // namespace vellumar::AddFolder
