#include "filelist/FolderPicker.h"

#include "files/Paths.h"

namespace vellumar::AddFolder {

std::string BrowseForFolder(IDialogs& dialogs, const std::string& title,
                            const std::string& startFolder) {
    // Dialogs differ in whether they end a folder with its separator; the
    // answer has one form: only the root keeps it.
    return paths::WithoutTrailingSeparator(dialogs.BrowseForFolder(title, startFolder));
}

}  // namespace vellumar::AddFolder
