#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vellumar {

// Every modal dialog of the program other than a message box goes through
// this interface: the window shows Qt's dialogs, tests script the answers so
// no test ever waits on a window.
class IDialogs {
  public:
    virtual ~IDialogs() = default;

    // The modal folder chooser (folders only), opened on `startFolder`. The
    // chosen folder, "" on cancel; the root folder comes back as "/" with its
    // separator, any other folder without a trailing separator.
    virtual std::string BrowseForFolder(const std::string& title,
                                        const std::string& startFolder) = 0;

    // The open-file dialog with multiple selection. `filter` uses Qt's form,
    // e.g. "EPUB Files (*.epub)". The chosen files, empty on cancel.
    virtual std::vector<std::string> OpenFileNames(const std::string& title,
                                                   const std::string& filter) = 0;

    // A one-line text prompt with `preset` filled in; an empty `title` means
    // the application title. The text, std::nullopt on cancel.
    virtual std::optional<std::string> InputBox(const std::string& prompt, const std::string& title,
                                                const std::string& preset) = 0;

    // The save-file dialog, opened with `suggested` (a path) filled in, asking
    // before it replaces a file. `filter` as for OpenFileNames. The chosen
    // path, "" on cancel.
    virtual std::string SaveFileName(const std::string& title, const std::string& filter,
                                     const std::string& suggested) = 0;
};

}  // namespace vellumar
