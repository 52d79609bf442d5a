#include "filelist/AddFiles.h"

#include <functional>

#include "base/ErrorReport.h"
#include "convert/Attributes.h"
#include "convert/Main.h"
#include "filelist/AddFolder.h"
#include "filelist/FolderPicker.h"
#include "settings/SettingKeys.h"

namespace vellumar {

namespace {

constexpr char kSeparator = Main::kNativeSeparator;
// Hidden + archive: a writable hidden file, which the list leaves out.
constexpr std::uint32_t kSkippedFile = attr::kHidden | attr::kArchive;
// A huge folder still lets the window breathe while its names are tested.
constexpr std::size_t kNamesPerYield = 256;

std::string AsFolderEntry(const std::string& folder) {
    return (!folder.empty() && folder.back() == kSeparator) ? folder : folder + kSeparator;
}

// Runs a statement of the unguarded drop: a failure answers `onError`.
bool Quietly(const std::function<bool()>& statement, bool onError) {
    try {
        return statement();
    } catch (...) {
        return onError;
    }
}

}  // namespace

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
        folders.push_back(AsFolderEntry(chosen));
        AddFolder::GetSubDirectories2016(folders, true, m_pump, m_box);
    });
    AppendFolderFiles(folders, "*." + answer, &g);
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
            if (Main::IsFolder(path)) {
                AddFolderTree(path, "*.*");
            } else if (AddFolder::IsExistingFile(path)) {
                m_list.Add(path);
            }
        } catch (...) {
        }
    }
}

void AddFiles::AddFolderTree(const std::string& folder, std::string_view pattern) {
    try {
        AddFolder::FolderCollection folders{AsFolderEntry(folder)};
        AddFolder::GetSubDirectories2016(folders, true, m_pump, m_box);
        AppendFolderFiles(folders, pattern, nullptr);
    } catch (...) {
    }
}

void AddFiles::AppendFolderFiles(const std::vector<std::string>& folders, std::string_view pattern,
                                 Guard* guard) {
    const auto step = [&](int line, const std::function<void()>& statement) {
        if (guard != nullptr) {
            guard->Step(line, statement);
        } else {
            try {
                statement();
            } catch (...) {
            }
        }
    };
    const auto test = [&](int line, const std::function<bool()>& statement) {
        return guard != nullptr ? guard->Test(line, statement) : Quietly(statement, false);
    };
    for (const std::string& folder : folders) {
        // The folder without its final separator; "" for the root folder.
        const std::string parent = folder.substr(0, folder.size() - 1);
        step(116, [&] { m_pump.DoEvents(); });
        std::vector<std::string> names;
        step(118, [&] {
            names = AddFolder::ListFolderFiles(parent.empty() ? folder : parent, pattern);
        });
        std::size_t tested = 0;
        for (const std::string& name : names) {
            if (++tested % kNamesPerYield == 0) {
                step(116, [&] { m_pump.DoEvents(); });
            }
            if (name.front() == '~') {
                continue;
            }
            const std::string path = Main::JoinPath(parent, name);
            if (test(120, [&] {
                    return AddFolder::IsExistingFile(path) && GetAttributes(path) != kSkippedFile;
                })) {
                step(122, [&] { m_list.Add(path); });
            }
        }
    }
}

}  // namespace vellumar
