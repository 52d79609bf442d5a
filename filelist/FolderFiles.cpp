/*
 * Turns folder collections into accepted file paths. ForEachFolderFile lists each folder and
 * leaves out names starting with "~" and hidden-plus-archive files. It runs every step through
 * IStatements, so the caller decides what a failure does. ForEachFileBelow fills the collection
 * with the recursive walk and runs quietly, and FilesBelow gathers its paths into a vector.
 */
#include "filelist/FolderFiles.h"

#include "files/Attributes.h"
#include "files/Main.h"
#include "files/Paths.h"

namespace vellumar::AddFolder {

namespace {

// Hidden + archive: a writable hidden file, which the list leaves out.
constexpr std::uint32_t kSkippedFile = attr::kHidden | attr::kArchive;
// A huge folder still lets the window breathe while its names are tested.
constexpr std::size_t kNamesPerYield = 256;

}  // namespace

void ForEachFolderFile(const FolderCollection& folders, std::string_view pattern, IEventPump& pump,
                       IStatements& statements, const FileSink& take) {
    for (const std::string& folder : folders) {
        // The folder without its final separator; "" for the root folder.
        const std::string parent = folder.substr(0, folder.size() - 1);
        statements.Step(116, [&] { pump.DoEvents(); });
        std::vector<std::string> names;
        statements.Step(
            118, [&] { names = ListFolderFiles(parent.empty() ? folder : parent, pattern); });
        std::size_t tested = 0;
        for (const std::string& name : names) {
            if (++tested % kNamesPerYield == 0) {
                statements.Step(116, [&] { pump.DoEvents(); });
            }
            if (name.front() == '~') {
                continue;
            }
            const std::string path = Main::JoinPath(parent, name);
            if (statements.Test(120, [&] {
                    // The file must exist at test time, and only the exact attribute set hidden
                    // plus archive is skipped; other hidden files pass.
                    return IsExistingFile(path) && GetAttributes(path) != kSkippedFile;
                })) {
                take(path);
            }
        }
    }
}

void ForEachFileBelow(const std::string& folder, std::string_view pattern, IEventPump& pump,
                      IMessageBox& box, const FileSink& take) {
    // Each take runs as quiet statement 122, so a sink that fails drops only that path; the
    // catch-all keeps any other failure inside.
    QuietStatements quiet;
    try {
        FolderCollection folders{paths::WithTrailingSeparator(folder)};
        GetSubDirectories2016(folders, true, pump, box);
        ForEachFolderFile(folders, pattern, pump, quiet,
                          [&](const std::string& path) { quiet.Step(122, [&] { take(path); }); });
    } catch (...) {
    }
}

std::vector<std::string> FilesBelow(const std::string& folder, std::string_view pattern,
                                    IEventPump& pump, IMessageBox& box) {
    std::vector<std::string> files;
    ForEachFileBelow(folder, pattern, pump, box,
                     [&](const std::string& path) { files.push_back(path); });
    return files;
}

}  // namespace vellumar::AddFolder
