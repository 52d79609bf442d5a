#include "app/CommandLine.h"

#include <filesystem>

#include "base/ProgramInfo.h"

namespace vellumar::CommandLine {

namespace {

std::string Absolute(const std::string& path, const std::string& cwd) {
    const std::filesystem::path p(path);
    if (p.is_absolute() || cwd.empty()) {
        return p.lexically_normal().string();
    }
    return (std::filesystem::path(cwd) / p).lexically_normal().string();
}

}  // namespace

Parsed Parse(const std::vector<std::string>& arguments, const std::string& cwd) {
    Parsed parsed;
    bool options = true;
    for (const std::string& argument : arguments) {
        if (options && argument == "--") {
            options = false;
        } else if (options && (argument == "-h" || argument == "--help")) {
            return Parsed{.action = Parsed::Action::kHelp};
        } else if (options && argument == "--version") {
            return Parsed{.action = Parsed::Action::kVersion};
        } else if (options && argument.size() > 1 && argument.front() == '-') {
            parsed.action = Parsed::Action::kUsageError;
            if (parsed.error.empty()) {
                parsed.error = "unrecognized option '" + argument + "'";
            }
        } else if (!argument.empty()) {
            parsed.paths.push_back(Absolute(argument, cwd));
        }
    }
    return parsed;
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
