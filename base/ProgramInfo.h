#pragma once

#include <string>

// What both programs say about themselves on the terminal.
namespace vellumar::programinfo {

// The --version text in the GNU form: "PROGRAM (Vellumar) VERSION", the
// copyright line, the licence and the warranty disclaimer.
std::string VersionText(const std::string& program);

// The last line of every --help: where to report bugs.
std::string BugReportLine();

}  // namespace vellumar::programinfo
