/*
 * Fills the file list from a folder scan, the open-file dialog or a drop. ScanFolder and
 * AddByDialog run each step through a Guard under a numbered Step or Test. AddDropped uses no
 * Guard and swallows each path's failure instead.
 */
#include "filelist/AddFiles.h"

#include "base/ErrorReport.h"
#include "filelist/AddFolder.h"
#include "filelist/FolderFiles.h"
#include "filelist/FolderPicker.h"
#include "files/Main.h"
#include "files/Paths.h"
#include "settings/SettingKeys.h"

namespace vellumar {

AddFiles::AddFiles(IListControl& list, ISettingsStore& settings, IMessageBox& box,
                   IDialogs& dialogs, IWindowPointer& pointer, IEventPump& pump)
    : m_list(list),
      m_settings(settings),
      m_box(box),
      m_dialogs(dialogs),
      m_pointer(pointer),
      m_pump(pump) {}

void AddFiles::ScanFolder() {
    Guard g(m_box, Form1Location("PushButton4_Click"));
    std::string answer;
    g.Step(100, [&] {
        const std::string preset = settings::Read(m_settings, settings::Key::Extension);
        answer = m_dialogs.InputBox(std::string(kExtensionPrompt), "", preset).value_or("");
    });
    // A cancelled box yields "" through value_or, so a cancel or a blank answer ends the scan
    // before anything is saved.
    if (g.Test(102, [&] { return answer.empty(); })) {
        return;
    }
    g.Step(104, [&] { settings::Write(m_settings, settings::Key::Extension, answer); });
    std::string chosen;
    g.Step(106, [&] {
        chosen = AddFolder::BrowseForFolder(m_dialogs, std::string(AddFolder::kBrowseTitle),
                                            settings::Read(m_settings, settings::Key::LastFolder));
    });
    if (g.Test(108, [&] { return chosen.empty(); })) {
        return;
    }
    g.Step(110, [&] { settings::Write(m_settings, settings::Key::LastFolder, chosen); });
    g.Step(112, [&] { m_pointer.SetMousePointer(IWindowPointer::kBusy); });
    AddFolder::FolderCollection folders;
    g.Step(114, [&] {
        // The walk builds child paths as folder + name + separator, so the start needs its
        // trailing separator.
        folders.push_back(paths::WithTrailingSeparator(chosen));
        AddFolder::GetSubDirectories2016(folders, true, m_pump, m_box);
    });
    // An answer of "epub" gives "*.epub". An answer of "*" gives "*.*", which ListFolderFiles
    // reads as every file.
    AddFolder::ForEachFolderFile(folders, "*." + answer, m_pump, g, [&](const std::string& path) {
        g.Step(122, [&] { m_list.Add(path); });
    });
    // The early returns all come before the busy pointer is set, so only this path needs to
    // restore it.
    g.Step(124, [&] { m_pointer.SetMousePointer(IWindowPointer::kDefault); });
}

void AddFiles::AddByDialog() {
    Guard g(m_box, Form1Location("PushButton1_Click"));
    // Qt's dialog hands back a list of full paths of any length, so the
    // original's "too many files" overflow of a fixed result buffer cannot
    // happen here.
    std::vector<std::string> chosen;
    g.Step(112, [&] {
        chosen =
            m_dialogs.OpenFileNames(std::string(kAddDialogTitle), std::string(kAddDialogFilter));
    });
    if (g.Test(114, [&] { return chosen.empty(); })) {
        return;
    }
    // A single pick is appended as returned. Several picks each go through CollapsePath first.
    if (g.Test(118, [&] { return chosen.size() == 1; })) {
        g.Step(122, [&] { m_list.Add(chosen.at(0)); });
        return;
    }
    for (const std::string& path : chosen) {
        std::string joined;
        g.Step(138, [&] { joined = Main::CollapsePath(path); });
        g.Step(140, [&] { m_list.Add(joined); });
    }
}

void AddFiles::AddDropped(const std::vector<std::string>& paths) {
    for (const std::string& path : paths) {
        // Each path is read once; whatever fails on one path appends nothing
        // more for it and never reaches the drag source.
        try {
            // The folder test comes first. A path that is neither a folder nor an existing regular
            // file appends nothing.
            if (Main::IsFolder(path)) {
                AddFolder::ForEachFileBelow(path, "*.*", m_pump, m_box,
                                            [&](const std::string& file) { m_list.Add(file); });
            } else if (AddFolder::IsExistingFile(path)) {
                m_list.Add(path);
            }
        } catch (...) {
        }
    }
}

}  // namespace vellumar
