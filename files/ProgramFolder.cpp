/*
 * Finds the running program through the /proc/self/exe link and derives its companion-data folder
 * from it. CompanionFolder passes ProgramFolder into CompanionFolderOf. That function returns the
 * installed data folder only when stat finds a folder there; otherwise it returns the program
 * folder.
 */
#include "files/ProgramFolder.h"

#include <sys/stat.h>

#include <filesystem>
#include <system_error>

#include "base/BuildSettings.h"
#include "base/RuntimeError.h"

namespace vellumar {

std::string ProgramFolder() {
    std::error_code error;
    // Because an error_code is passed, read_symlink does not throw, and its failure becomes the
    // RuntimeError below.
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        throw RuntimeError(err::kPathNotFound, "The program's own folder cannot be found");
    }
    return program.parent_path().string();
}

std::string CompanionFolderOf(const std::string& programFolder,
                              const std::string& dataFromProgram) {
    if (dataFromProgram.empty()) {
        return programFolder;
    }
    // lexically_normal folds ".." without touching the disk: "/usr/bin" with "../share/x" gives
    // "/usr/share/x".
    const std::string installed =
        (std::filesystem::path(programFolder) / dataFromProgram).lexically_normal().string();
    // A trailing separator left by normalising is dropped, except for the root.
    std::string trimmed = installed.size() > 1 && installed.ends_with('/')
                              ? installed.substr(0, installed.size() - 1)
                              : installed;
    struct stat st {};
    if (::stat(trimmed.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        return trimmed;
    }
    return programFolder;
}

std::string CompanionFolder() {
    return CompanionFolderOf(ProgramFolder(), build::kDataFromProgram);
}

}  // namespace vellumar
