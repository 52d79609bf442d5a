#pragma once

#include <string>
#include <vector>

// The window program's command line: `vellumar [OPTION]... [FILE|FOLDER]...`.
// Files and folders go into the list as if dropped on it; --help and
// --version answer on the terminal before any display is opened.
namespace vellumar::CommandLine {

struct Parsed {
    enum class Action { kOpenWindow, kHelp, kVersion, kUsageError };
    Action action = Action::kOpenWindow;
    // The paths to add, in the order given, made absolute against `cwd`.
    std::vector<std::string> paths = {};
    // For kUsageError: what was wrong, for standard error.
    std::string error = {};
};

// Reads the arguments after the program name. "--" ends the options, so a
// file whose name starts with "-" can still be named. --help or --version
// before "--" wins over anything else, also over options only Qt knows, so
// the raw arguments can be read before Qt opens a display.
Parsed Parse(const std::vector<std::string>& arguments, const std::string& cwd);

std::string HelpText(const std::string& program);
std::string VersionText(const std::string& program);

}  // namespace vellumar::CommandLine
