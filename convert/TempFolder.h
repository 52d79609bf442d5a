#pragma once

#include <string>

// Module TempFolder: where the converter is deployed. The temporary folder is
// named by "TEMP", else "TMPDIR", else it is "/tmp"; only absolute, non-empty
// values count, and the environment is read afresh on every call.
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

// The folder that holds "calibre.zip" and "calibre": Path() itself when only
// its owner may write to it, else the private folder below it (created when
// missing). Raises 76 when the temporary folder is missing, 70 when the
// private folder is not a folder of this user's with mode 0700.
std::string ConverterHome();

// ConverterHome() + "/calibre.zip", the archive copy. Raises 70 when that name
// exists as a link or belongs to another user.
std::string ArchiveCopy();

// ConverterHome() + "/calibre", the converter folder, checked the same way.
std::string ConverterFolder();

// ConverterFolder() + "/ebook-convert", the program each file is converted by.
std::string ConverterProgram();

}  // namespace vellumar::TempFolder
