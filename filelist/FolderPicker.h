#pragma once

#include <string>
#include <string_view>

#include "filelist/Dialogs.h"

namespace vellumar::AddFolder {

// The title both folder buttons give the picker.
inline constexpr std::string_view kBrowseTitle = "Please select folder:";

// Shows the modal folder chooser (folders only) opened on `startFolder` and
// returns the chosen folder, or "" when the user cancelled. The root folder
// comes back as "/" with its separator; any other folder without a trailing
// separator, so callers add their own.
std::string BrowseForFolder(IDialogs& dialogs, const std::string& title,
                            const std::string& startFolder);

}  // namespace vellumar::AddFolder
