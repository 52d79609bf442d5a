#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/EventPump.h"
#include "base/Guard.h"
#include "base/MessageBox.h"
#include "base/WindowPointer.h"
#include "filelist/Dialogs.h"
#include "filelist/ListControl.h"
#include "settings/SettingsStore.h"

namespace vellumar {

// The ways of filling the file list from the file system: the folder scan
// ("Add All EPUB File(s) In Folder"), the open-file dialog ("Add EPUB
// File(s)") and a drop of files and folders on the list. None of them looks at
// what the list holds already or at the busy pointer: they append.
class AddFiles final {
  public:
    AddFiles(IListControl& list, ISettingsStore& settings, IMessageBox& box, IDialogs& dialogs,
             IWindowPointer& pointer, IEventPump& pump);

    // Asks for an extension (preset from "Extension", saved when not empty) and
    // a folder (starting at "LastFolder", saved), then appends every file of
    // that extension in the folder and below it, level by level, skipping names
    // that start with "~" and writable hidden files. "*" takes every file. The
    // window shows the busy pointer while the scan runs. Guarded: errors are
    // reported under "PushButton4_Click" and the scan goes on.
    void ScanFolder();

    // Lets the user pick EPUB files and appends them in the dialog's order; a
    // cancel adds nothing. Guarded under "PushButton1_Click".
    void AddByDialog();

    // Appends dropped paths in their order: an existing file as it is, whatever
    // its extension; a folder as every file in it and below it, except names
    // that start with "~" and writable hidden files. A path that cannot be read
    // appends nothing. Never raises.
    void AddDropped(const std::vector<std::string>& paths);

  private:
    IListControl& m_list;
    ISettingsStore& m_settings;
    IMessageBox& m_box;
    IDialogs& m_dialogs;
    IWindowPointer& m_pointer;
    IEventPump& m_pump;
};

// The prompt of the folder scan's extension box.
inline constexpr std::string_view kExtensionPrompt =
    "Enter file extension to load:\n\n"
    "(* for all files, txt for all txt files, doc for all doc files, etc.)";
inline constexpr std::string_view kAddDialogTitle =
    "Add File(s) - Hold Ctrl to select multiple files";
inline constexpr std::string_view kAddDialogFilter = "EPUB (*.epub)";

}  // namespace vellumar
