#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/EventPump.h"
#include "base/MessageBox.h"

// Module AddFolder: the folder walk, the folder listing and the file test that
// the folder scan and the drop on the list share. Paths use "/"; every entry of
// a folder collection ends with "/".
namespace vellumar::AddFolder {

// An ordered collection of folder paths, each ending with "/".
using FolderCollection = std::vector<std::string>;

// Extends `folders` with the folders below its entries, level by level: the
// given folders, then all their direct subfolders (grouped by parent, sorted by
// name without regard to case), then the next level. With `recurse` false only
// the direct subfolders are added.
//
// A folder is not entered when its path is PATH_MAX bytes or longer, a
// subfolder is not taken when its name is longer than NAME_MAX bytes (which
// the file system does not allow anyway), is "." or "..", or has odd
// characters. Neither listed nor entered are folders whose attributes are
// exactly hidden + system + directory (with or without reparse point), and
// the system folders of this platform (the desktop's trash, pseudo file
// systems such as /proc and /sys; see files/SystemFolders.h); the root
// folder is always entered. A folder whose subfolders cannot be read
// (permission denied, vanished) is dropped from the collection silently. A
// folder that the walk reaches a second time (through a symbolic link, a link
// loop) is not taken again, so one walk never lists a folder twice.
//
// Yields to `pump` once per folder and once per subfolder. Errors other than
// the silent ones are reported on `box` under the walk's own location, and the
// walk goes on.
void GetSubDirectories2016(FolderCollection& folders, bool recurse, IEventPump& pump,
                           IMessageBox& box);

// The names (without folder) of the files in `folder` that match `pattern`
// and pass IsExistingFile, hidden ones included, folders excluded, sorted by
// name without regard to case. The pattern knows "*" and "?" and ignores case;
// "*.*" matches every name, with or without a dot. A folder that cannot be
// listed gives no names. Never raises.
std::vector<std::string> ListFolderFiles(const std::string& folder, std::string_view pattern);

// True when `name` holds a code point below 32, from 127 to 159, or "?", or is
// not valid UTF-8.
bool HasOddCharacters(std::string_view name);

// True when `path` is an existing entry that is not a folder and opens without
// blocking: a regular file, or a link to one. Pipes, sockets, devices, missing
// paths and paths of PATH_MAX characters or more count as absent. Never raises.
bool IsExistingFile(const std::string& path);

// Whether `name` matches the listing pattern (see ListFolderFiles).
bool MatchesPattern(std::string_view name, std::string_view pattern);

// Orders names the way listings are sorted: without regard to case, ties broken
// by the exact bytes.
bool NameLess(std::string_view a, std::string_view b);

}  // namespace vellumar::AddFolder
