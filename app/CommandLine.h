#pragma once

#include <functional>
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
// before "--" wins over anything else. Qt's own options ("-style NAME",
// "-platform=offscreen", ...) are known here with their values, so the raw
// arguments can be judged before Qt opens a display, and an unknown option
// never reaches it.
Parsed Parse(const std::vector<std::string>& arguments, const std::string& cwd);

// Why no window can be opened at all, or "" when one may: neither a platform
// is chosen (-platform, QT_QPA_PLATFORM) nor a display named (DISPLAY,
// WAYLAND_DISPLAY). The variables' values are given, null when unset.
std::string MissingDisplay(const std::vector<std::string>& arguments, const char* qpaPlatform,
                           const char* display, const char* waylandDisplay);

// Puts each named path into the list through `drop`, one at a time, as a
// drop would, and answers a line "PATH: why" for each that added no row (a
// missing file, an empty folder), so the user is told instead of finding the
// list short. `rowCount` reads the list's length.
std::vector<std::string> AddNamed(const std::vector<std::string>& paths,
                                  const std::function<int()>& rowCount,
                                  const std::function<void(const std::vector<std::string>&)>& drop);

// The message that shows those lines.
std::string NotAddedText(const std::vector<std::string>& lines);

std::string HelpText(const std::string& program);
std::string VersionText(const std::string& program);

}  // namespace vellumar::CommandLine
