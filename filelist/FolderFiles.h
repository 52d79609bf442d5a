#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/EventPump.h"
#include "base/Guard.h"
#include "base/MessageBox.h"
#include "filelist/AddFolder.h"

// The files below a folder, as the folder scan, a dropped folder and the
// command line all take them: folder by folder in the walk's order, each
// folder's files sorted by name, matching a pattern ("*.epub", "*.*"), without
// names that start with "~" and without writable hidden files.
namespace vellumar::AddFolder {

using FileSink = std::function<void(const std::string& path)>;

// Hands every accepted file of the folders of `folders` to `take`, in order.
// Each folder gives the pump a turn (statement 116, again every 256 names in
// a huge folder), is listed (118) and has each file tested (120) through
// `statements`, so a guarded caller reports what fails and a quiet one leaves
// it out.
void ForEachFolderFile(const FolderCollection& folders, std::string_view pattern, IEventPump& pump,
                       IStatements& statements, const FileSink& take);

// Walks `folder` level by level and hands every accepted file below it to
// `take`. Errors of the walk go to `box` under the walk's location; a folder
// or file that fails otherwise is left out. Never raises.
void ForEachFileBelow(const std::string& folder, std::string_view pattern, IEventPump& pump,
                      IMessageBox& box, const FileSink& take);

// The accepted files below `folder`, in that order.
std::vector<std::string> FilesBelow(const std::string& folder, std::string_view pattern,
                                    IEventPump& pump, IMessageBox& box);

}  // namespace vellumar::AddFolder
