/*
 * Builds the two terminal texts from the build settings' version and support address.
 */
#include "base/ProgramInfo.h"

#include "base/BuildSettings.h"

namespace vellumar::programinfo {

// The caller passes the program name, which opens the text, so each program shows its own; the
// text ends in a newline.
std::string VersionText(const std::string& program) {
    return program + " (Vellumar) " + build::kVersion +
           "\n"
           "Copyright (C) 2026 The Vellumar developers.\n"
           "License GPLv3+: GNU GPL version 3 or later <https://gnu.org/licenses/gpl.html>.\n"
           "This is free software: you are free to change and redistribute it.\n"
           "There is NO WARRANTY, to the extent permitted by law.\n";
}

std::string BugReportLine() {
    return "Report bugs to: " + std::string(build::kSupportAddress) + "\n";
}

}  // namespace vellumar::programinfo
