#pragma once

#include <string>
#include <vector>

// Module TempFolder: where the converter is deployed. The temporary folder is
// named by "TEMP", else "TMPDIR", else it is "/tmp"; only absolute, non-empty
// values count. Only Path() and CacheHome() read the environment, afresh on
// every call (the window's rule); everything else takes the folders it works
// in as values.
//
// Every run unpacks the converter into a private folder of its own (see
// RunFolder), made below a base folder that nobody else can change: the
// temporary folder itself when it and every folder above it belong to this
// user or to root and nobody else may write to them; a private "vellumar-<uid>"
// folder (mode 0700) when the temporary folder is shared but sticky, as /tmp
// is; otherwise a safe base elsewhere. A base on a file system that does not
// allow running programs (mounted noexec) is replaced by one in the user's
// cache folder.
namespace vellumar::TempFolder {

// The temporary folder, without a trailing separator (unless it is "/").
std::string Path();

// The user's cache folder: "XDG_CACHE_HOME" when absolute, else "~/.cache".
std::string CacheHome();

// Where one user's runs make their private folders.
struct Base {
    std::string folder;
    // True when `folder` is a private folder made for this program (removed
    // when its last run is done), false for a folder of the user's.
    bool ours = false;
    // What was passed over on the way, and why, for the user to read once.
    std::vector<std::string> notes;
};

// Chooses the base for the temporary folder `temp`, with `cacheHome` as the
// last resort. Raises 76 when `temp` is missing, and the file error of a
// private folder that cannot be made.
Base ChooseBase(const std::string& temp, const std::string& cacheHome);

// True when programs may be run from files below `folder` (its file system is
// not mounted noexec).
bool AllowsPrograms(const std::string& folder);

// `runFolder` + "/calibre.zip", the archive copy.
std::string ArchiveCopy(const std::string& runFolder);

// `runFolder` + "/calibre", the converter folder.
std::string ConverterFolder(const std::string& runFolder);

// ConverterFolder(runFolder) + "/ebook-convert", the program each file is
// converted by. Only builds the path.
std::string ConverterProgram(const std::string& runFolder);

}  // namespace vellumar::TempFolder
