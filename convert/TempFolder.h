#pragma once

#include <string>

// Module TempFolder: where the converter is deployed. The temporary folder is
// named by "TEMP", else "TMPDIR", else it is "/tmp"; only absolute, non-empty
// values count. Only Path() reads the environment, afresh on every call (the
// window's rule); everything else takes the folder it works in as a value.
//
// Such a folder is often shared by every user of the machine. When it is
// writable by group or others, the archive copy and the converter folder go
// into a private folder below it, "vellumar-<uid>", created with mode 0700;
// its type, owner and mode are checked before every use. An existing
// "calibre.zip" or "calibre" that is a symbolic link or belongs to another
// user is never used: every routine that names one raises instead.
namespace vellumar::TempFolder {

// The temporary folder, without a trailing separator (unless it is "/").
std::string Path();

// The folder that holds "calibre.zip" and "calibre" below the temporary folder
// `temp`: `temp` itself when only its owner may write to it, else the private
// folder below it (created when missing). Raises 76 when `temp` is missing,
// 70 when the private folder is not a folder of this user's with mode 0700.
std::string ConverterHomeIn(const std::string& temp);

// ConverterHomeIn(Path()).
std::string ConverterHome();

// `home` + "/calibre.zip", the archive copy. Raises 70 when that name exists
// as a link or belongs to another user.
std::string ArchiveCopy(const std::string& home);

// `home` + "/calibre", the converter folder, checked the same way.
std::string ConverterFolder(const std::string& home);

// ConverterFolder(home) + "/ebook-convert", the program each file is
// converted by.
std::string ConverterProgram(const std::string& home);

}  // namespace vellumar::TempFolder
