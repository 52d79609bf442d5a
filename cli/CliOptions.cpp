#include "cli/CliOptions.h"

#include <sched.h>
#include <unistd.h>

#include <charconv>
#include <string_view>

#include "base/BuildSettings.h"

namespace vellumar::cli {

namespace {

// Splits "--name=value" into name and value.
struct LongOption {
    std::string_view name;
    std::optional<std::string_view> value;
};

LongOption SplitLong(std::string_view argument) {
    const std::size_t equals = argument.find('=');
    if (equals == std::string_view::npos) {
        return {argument, std::nullopt};
    }
    return {argument.substr(0, equals), argument.substr(equals + 1)};
}

std::optional<int> ParseJobs(std::string_view text) {
    int value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || ptr != end || value < 1 || value > kMaxJobs) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

ParseResult ParseArguments(const std::vector<std::string>& arguments) {
    CliOptions options;
    bool beside = false;
    bool folder = false;
    std::size_t i = 0;
    // The value of the option `name`: the attached text, or the next argument.
    auto takeValue = [&](std::string_view name, std::optional<std::string_view> attached,
                         std::string& value) -> std::string {
        if (attached) {
            value = std::string(*attached);
            return {};
        }
        if (i + 1 >= arguments.size()) {
            return "option '" + std::string(name) + "' needs a value";
        }
        value = arguments[++i];
        return {};
    };
    auto fail = [](std::string text) { return ParseResult{std::nullopt, std::move(text)}; };

    bool optionsEnded = false;
    for (; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (optionsEnded || argument.size() < 2 || argument[0] != '-') {
            options.paths.push_back(argument);
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
            continue;
        }
        std::string_view name;
        std::optional<std::string_view> attached;
        if (argument.starts_with("--")) {
            const LongOption split = SplitLong(argument);
            name = split.name;
            attached = split.value;
        } else {
            name = std::string_view(argument).substr(0, 2);
            if (argument.size() > 2) {
                attached = std::string_view(argument).substr(2);
            }
        }
        const bool takesValue = name == "-o" || name == "--output" || name == "-j" ||
                                name == "--jobs" || name == "--extension" || name == "--engine";
        if (!takesValue && attached) {
            return fail(argument.starts_with("--")
                            ? "option '" + std::string(name) + "' takes no value"
                            : "unknown option '" + argument + "'");
        }
        std::string value;
        if (name == "-o" || name == "--output") {
            if (std::string error = takeValue(name, attached, value); !error.empty()) {
                return fail(error);
            }
            if (value.empty()) {
                return fail("option '" + std::string(name) + "' needs a folder");
            }
            folder = true;
            options.outputFolder = value;
        } else if (name == "--beside") {
            beside = true;
        } else if (name == "--extension") {
            if (std::string error = takeValue(name, attached, value); !error.empty()) {
                return fail(error);
            }
            // ".epub" means what "epub" means.
            if (value.starts_with('.')) {
                value.erase(0, 1);
            }
            if (value.empty()) {
                return fail("option '--extension' needs an extension such as epub, or *");
            }
            options.extension = value;
        } else if (name == "-j" || name == "--jobs") {
            if (std::string error = takeValue(name, attached, value); !error.empty()) {
                return fail(error);
            }
            const std::optional<int> jobs = ParseJobs(value);
            if (!jobs) {
                return fail("option '" + std::string(name) + "' needs a whole number from 1 to " +
                            std::to_string(kMaxJobs) + ", not '" + value + "'");
            }
            options.jobs = *jobs;
        } else if (name == "--engine") {
            if (std::string error = takeValue(name, attached, value); !error.empty()) {
                return fail(error);
            }
            if (value != "native" && value != "calibre" && value != "auto") {
                return fail("option '--engine' needs native, calibre or auto, not '" + value + "'");
            }
            options.engine = value;
        } else if (name == "-q" || name == "--quiet") {
            options.quiet = true;
        } else if (name == "--json") {
            options.json = true;
        } else if (name == "-h" || name == "--help") {
            options.help = true;
        } else if (name == "--version") {
            options.version = true;
        } else {
            return fail("unknown option '" + argument + "'");
        }
    }
    if (options.help || options.version) {
        return {options, {}};
    }
    if (folder && beside) {
        return fail("options '-o' and '--beside' exclude each other");
    }
    if (options.paths.empty()) {
        return fail("no PATH given: name the e-books or folders to convert");
    }
    options.output = folder ? OutputMode::Folder : beside ? OutputMode::Beside : OutputMode::Stored;
    return {options, {}};
}

int DefaultJobs() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) {
        return CPU_COUNT(&set);
    }
    const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? int(online) : 1;
}

std::string HelpText(const std::string& program) {
    return "Usage: " + program +
           " [OPTION]... PATH...\n"
           "Convert EPUB e-books into LIT files with the converter built into Vellumar.\n"
           "\n"
           "Each PATH is a file, converted whatever its extension, or a folder, searched\n"
           "with everything below it for files of one extension.\n"
           "\n"
           "  -o, --output DIR      put every result in the existing folder DIR\n"
           "      --beside          put each result next to its source\n"
           "                        (without -o or --beside, the output location\n"
           "                        chosen in the Vellumar window is used)\n"
           "      --extension EXT   extension of the files taken from folders\n"
           "                        (default epub; * takes every file)\n"
           "  -j, --jobs N          convert N files at once (default: one per processor)\n"
           "      --engine ENGINE   native: our converter only; calibre: calibre's for\n"
           "                        every book; auto (default): ours, and calibre's for\n"
           "                        the books ours declines\n"
           "  -q, --quiet           print nothing but errors\n"
           "      --json            print one JSON summary of every file on standard output\n"
           "  -h, --help            show this help and exit\n"
           "      --version         show the version and exit\n"
           "\n"
           "Each result is named after its source, with the extension replaced by\n"
           "\".lit\". When two sources give the same result, the later one stands.\n"
           "\n"
           "Exit status: 0 when every file was converted, 1 when some were not,\n"
           "2 for a usage error or an output folder that does not exist.\n"
           "Interrupted by a signal, the converters are stopped, the temporary\n"
           "converter is removed, and the program ends by that signal.\n";
}

std::string VersionText(const std::string& program) {
    return program + " (Vellumar) " + build::kVersion + "\n";
}

}  // namespace vellumar::cli
