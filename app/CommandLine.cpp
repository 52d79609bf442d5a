/*
 * Turns the window program's raw arguments into an action and a list of absolute paths, tells
 * whether any display can be reached before Qt starts, and explains each named path that put
 * nothing into the list. Parse and MissingDisplay share the table of Qt's own options through
 * FindQtOption, so both recognise Qt's options and skip their values the same way. AddNamed learns
 * whether a path added anything only by comparing the row count before and after each drop, and
 * NotAddedText joins its lines into one message.
 */
#include "app/CommandLine.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string_view>

#include "base/ProgramInfo.h"

namespace vellumar::CommandLine {

namespace {

// The path is made absolute from its text alone: lexically_normal folds "." and ".." without
// touching the disk, so links are not followed. With cwd "/home/u", "a/../b.epub" becomes
// "/home/u/b.epub"; an empty cwd leaves a relative path relative, only normalised.
std::string Absolute(const std::string& path, const std::string& cwd) {
    const std::filesystem::path p(path);
    if (p.is_absolute() || cwd.empty()) {
        return p.lexically_normal().string();
    }
    return (std::filesystem::path(cwd) / p).lexically_normal().string();
}

// The options QGuiApplication and QApplication take for themselves, and
// whether each takes a value. Qt accepts them with one hyphen or two, and the
// value also after "=".
struct QtOption {
    std::string_view name;
    bool takesValue;
};
constexpr QtOption kQtOptions[] = {
    {"platform", true},      {"platformpluginpath", true},
    {"platformtheme", true}, {"plugin", true},
    {"qmljsdebugger", true}, {"qwindowgeometry", true},
    {"qwindowicon", true},   {"qwindowtitle", true},
    {"session", true},       {"display", true},
    {"geometry", true},      {"style", true},
    {"stylesheet", true},    {"reverse", false},
    {"widgetcount", false},  {"nograb", false},
    {"dograb", false},       {"sync", false},
};

// The Qt option `argument` names, if any; `inlineValue` tells whether its
// value came with it after "=".
const QtOption* FindQtOption(std::string_view argument, bool& inlineValue) {
    // One or two leading hyphens are stripped, so "-style" and "--style" name the same option;
    // "--platform=offscreen" leaves the name "platform" with inlineValue true.
    std::string_view name = argument.substr(argument.starts_with("--") ? 2 : 1);
    const std::size_t equals = name.find('=');
    inlineValue = equals != std::string_view::npos;
    name = name.substr(0, equals);
    for (const QtOption& option : kQtOptions) {
        // Only an option that takes a value accepts one after "=", so "--reverse=1" matches
        // nothing and Parse reports it as unrecognized.
        if (option.name == name && (option.takesValue || !inlineValue)) {
            return &option;
        }
    }
    return nullptr;
}

}  // namespace

Parsed Parse(const std::vector<std::string>& arguments, const std::string& cwd) {
    Parsed parsed;
    // `options` turns false at the first "--"; after that every non-empty argument is a path, even
    // "--help". `qtValueNext` skips the argument after a Qt option whose value was not given after
    // "=".
    bool options = true;
    bool qtValueNext = false;
    for (const std::string& argument : arguments) {
        if (qtValueNext) {
            qtValueNext = false;
            continue;
        }
        bool inlineValue = false;
        if (options && argument == "--") {
            options = false;
        } else if (options && (argument == "-h" || argument == "--help")) {
            // Returning at once drops any paths and error gathered so far, which is how --help or
            // --version wins even after an unknown option.
            return Parsed{.action = Parsed::Action::kHelp};
        } else if (options && argument == "--version") {
            return Parsed{.action = Parsed::Action::kVersion};
        } else if (const QtOption* qt = options && argument.size() > 1 && argument.front() == '-'
                                            ? FindQtOption(argument, inlineValue)
                                            : nullptr) {
            // For "-style fusion" this is true and "fusion" is skipped on the next turn; for
            // "-style=fusion" or "-reverse" it is false.
            qtValueNext = qt->takesValue && !inlineValue;
        } else if (options && argument.size() > 1 && argument.front() == '-') {
            // The loop goes on after an error so that a later --help or --version can still win;
            // only the first unknown option is named, and paths are still gathered.
            parsed.action = Parsed::Action::kUsageError;
            if (parsed.error.empty()) {
                parsed.error = "unrecognized option '" + argument + "'";
            }
        } else if (!argument.empty()) {
            // A lone "-" is too short to be an option and lands here as a path; empty arguments
            // are dropped.
            parsed.paths.push_back(Absolute(argument, cwd));
        }
    }
    return parsed;
}

std::string MissingDisplay(const std::vector<std::string>& arguments, const char* qpaPlatform,
                           const char* display, const char* waylandDisplay) {
    // A variable counts as set only when it is present and non-empty, so DISPLAY="" is the same as
    // unset.
    auto set = [](const char* value) { return value != nullptr && *value != '\0'; };
    if (set(qpaPlatform) || set(display) || set(waylandDisplay)) {
        return {};
    }
    for (const std::string& argument : arguments) {
        // Arguments after "--" are file names, so a file called "-platform" does not count as
        // choosing a platform.
        if (argument == "--") {
            break;
        }
        bool inlineValue = false;
        const QtOption* qt = argument.size() > 1 && argument.front() == '-'
                                 ? FindQtOption(argument, inlineValue)
                                 : nullptr;
        // The separate and the "=" forms both count, as in "-platform offscreen" or
        // "--display=:1"; the value itself is not checked.
        if (qt != nullptr && (qt->name == "platform" || qt->name == "display")) {
            return {};
        }
    }
    return "no display to open the window on (DISPLAY and WAYLAND_DISPLAY are not set); "
           "vellumar-cli converts without a window";
}

std::vector<std::string> AddNamed(
    const std::vector<std::string>& paths, const std::function<int()>& rowCount,
    const std::function<void(const std::vector<std::string>&)>& drop) {
    std::vector<std::string> notAdded;
    for (const std::string& path : paths) {
        // Each path is dropped alone, so a row count that the drop leaves unchanged pins the
        // failure on that one path.
        const int before = rowCount();
        drop({path});
        if (rowCount() != before) {
            continue;
        }
        std::string why;
        struct stat info {};
        // stat runs only after a drop added nothing, to find the reason. A missing path, or a
        // missing folder on the way to it, reads as "no such file or folder"; any other stat
        // failure gives the system's own error text.
        if (::stat(path.c_str(), &info) != 0) {
            why = errno == ENOENT || errno == ENOTDIR ? "no such file or folder"
                                                      : std::strerror(errno);
        } else if (S_ISDIR(info.st_mode)) {
            // Listing a folder needs both read and execute permission. With both, the folder is
            // readable but held nothing addable.
            why = ::access(path.c_str(), R_OK | X_OK) != 0
                      ? "the folder cannot be read"
                      : "the folder holds no file that can be added (hidden and \"~\" files are "
                        "left out)";
        } else {
            why = ::access(path.c_str(), R_OK) != 0 ? "the file cannot be read"
                                                    : "not a file that can be added";
        }
        notAdded.push_back(path + ": " + why);
    }
    return notAdded;
}

std::string NotAddedText(const std::vector<std::string>& lines) {
    // One line gets a plain heading and more get their count: three lines give "Not added to the
    // list (3):", followed by each line on its own.
    std::string text = lines.size() == 1
                           ? "Not added to the list:"
                           : "Not added to the list (" + std::to_string(lines.size()) + "):";
    for (const std::string& line : lines) {
        text += "\n" + line;
    }
    return text;
}

std::string HelpText(const std::string& program) {
    return "Usage: " + program +
           " [OPTION]... [FILE|FOLDER]...\n"
           "Open the Vellumar window, which converts EPUB e-books into LIT files.\n"
           "\n"
           "Each FILE is put into the window's list, and each FOLDER puts every file\n"
           "below it, as if they had been dropped on the list.\n"
           "\n"
           "  -h, --help     show this help and exit\n"
           "      --version  show the version and exit\n"
           "\n"
           "The standard options of Qt programs, such as -style NAME, are understood too.\n"
           "To convert without a window, use vellumar-cli.\n"
           "\n" +
           programinfo::BugReportLine();
}

std::string VersionText(const std::string& program) {
    return programinfo::VersionText(program);
}

}  // namespace vellumar::CommandLine
