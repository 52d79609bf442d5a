/*
 * Parses the arguments of the command-line converter with getopt_long and builds its help text.
 * One OptionSpec list feeds the long-option table, the short-option string and the help lines, so
 * all three stay in step. ParseArguments copies the arguments into a writable argv, maps each code
 * getopt_long returns onto a CliOptions field, stops at the first error with a message of its own,
 * and only after the scan checks the options that exclude each other and that a path was given.
 * DefaultJobs counts usable processors; HelpText and VersionText give the texts for --help and
 * --version.
 */
#include "cli/CliOptions.h"

#include <getopt.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <string_view>

#include "base/ProgramInfo.h"
#include "converter/ConverterEngine.h"

namespace vellumar::cli {

namespace {

// The message for a long option that getopt_long did not take: unknown, or
// an abbreviation of more than one name.
std::string UnknownLong(const std::string& argument, const option* known) {
    // Only the text before '=' is compared, and a known name matches when it begins with it:
    // "--ver" matches --verbose and --version and is reported as ambiguous, naming both; one or no
    // match gives the plain unknown message.
    const std::string name = argument.substr(0, argument.find('='));
    std::string candidates;
    int count = 0;
    for (const option* o = known; o->name != nullptr; ++o) {
        if (("--" + std::string(o->name)).starts_with(name)) {
            candidates += std::string(count++ == 0 ? "" : ", ") + "--" + o->name;
        }
    }
    if (count > 1) {
        return "option '" + name + "' is ambiguous: it may be " + candidates;
    }
    return "unknown option '" + name + "'";
}

std::optional<int> ParseJobs(std::string_view text) {
    int value = 0;
    const char* end = text.data() + text.size();
    // from_chars must use up the whole text, so "4x" fails on ptr and "" or "+4" on ec; "0" and
    // values above kMaxJobs fail the range test.
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || ptr != end || value < 1 || value > kMaxJobs) {
        return std::nullopt;
    }
    return value;
}

// Values of the options that have no short form.
enum : int { kBeside = 256, kExtension, kEngine, kJson, kVersion };

// Every option once: the tables getopt_long reads and the lines of --help are
// both made from this list, so the help cannot name an option the program
// does not take, or leave one out.
struct OptionSpec {
    const char* name;
    int code;           // the short letter, or one of the values above
    const char* value;  // the value's name in the help; nullptr for a switch
    std::string help;   // lines after the first are indented below it
};

// Built once, on the first call; the order of the entries is the order of the help lines.
const std::vector<OptionSpec>& Options() {
    static const std::vector<OptionSpec> options = {
        {"output", 'o', "DIR", "put every result in the existing folder DIR"},
        {"beside", kBeside, nullptr,
         "put each result next to its source\n"
         "(without -o or --beside, the output location\n"
         "chosen in the Vellumar window is used)"},
        {"extension", kExtension, "EXT",
         "extension of the files taken from folders\n(default epub; * takes every file)"},
        {"jobs", 'j', "N", "convert N files at once (default: one per processor)"},
        {"engine", kEngine, "ENGINE",
         "which converter converts (default: the " + std::string(converter::kEngineVariable) +
             "\nenvironment variable, else " + std::string(converter::kDefaultEngine) + "):\n" +
             converter::EngineLines("  ", 9)},
        {"quiet", 'q', nullptr, "print nothing but errors"},
        {"verbose", 'v', nullptr, "also show what each converter printed"},
        {"json", kJson, nullptr, "print one JSON summary of every file on standard output"},
        {"help", 'h', nullptr, "show this help and exit"},
        {"version", kVersion, nullptr, "show the version and exit"},
    };
    return options;
}

// getopt_long's table of long options, ending in the empty entry.
const option* LongOptions() {
    // An option with a value name requires an argument; flag stays nullptr so getopt_long returns
    // the code itself. The static vector keeps the returned pointer valid for the life of the
    // program.
    static const std::vector<option> table = [] {
        std::vector<option> entries;
        for (const OptionSpec& spec : Options()) {
            entries.push_back({spec.name, spec.value != nullptr ? required_argument : no_argument,
                               nullptr, spec.code});
        }
        entries.push_back({nullptr, 0, nullptr, 0});
        return entries;
    }();
    return table.data();
}

// getopt_long's short options. The leading ":" makes a missing value its own
// answer; the messages are ours, the library prints none. "-" hands over the
// paths in their place (code 1), so the argument being read is always the
// one at optind.
const char* ShortOptions() {
    // Only codes below kBeside have a letter; with the list above the string comes out as
    // "-:o:j:qvh".
    static const std::string letters = [] {
        std::string text = "-:";
        for (const OptionSpec& spec : Options()) {
            if (spec.code < kBeside) {
                text += std::string(1, char(spec.code)) + (spec.value != nullptr ? ":" : "");
            }
        }
        return text;
    }();
    return letters.c_str();
}

// "  -o, --output DIR      put every result ...", the help in a column.
std::string OptionLines() {
    constexpr std::size_t kHelpColumn = 24;
    std::string lines;
    for (const OptionSpec& spec : Options()) {
        // Options without a letter get six spaces in place of "  -x, " so the long names line up.
        std::string line = spec.code < kBeside ? "  -" + std::string(1, char(spec.code)) + ", "
                                               : std::string(6, ' ');
        line += "--" + std::string(spec.name) +
                (spec.value != nullptr ? " " + std::string(spec.value) : "");
        // Pads to column 24, or one space past a longer start: "  -o, --output DIR" is 18
        // characters and gets 6 spaces.
        line.resize(std::max(kHelpColumn, line.size() + 1), ' ');
        std::string help = spec.help;
        // Trailing newlines are dropped so they add no empty help line.
        while (help.ends_with('\n')) {
            help.pop_back();
        }
        // The test start <= size makes an empty help still print its one line; lines after the
        // first start at column 24.
        for (std::size_t start = 0, end = 0; start <= help.size(); start = end + 1) {
            end = std::min(help.find('\n', start), help.size());
            lines += (start == 0 ? line : std::string(kHelpColumn, ' ')) +
                     help.substr(start, end - start) + "\n";
        }
    }
    return lines;
}

}  // namespace

ParseResult ParseArguments(const std::vector<std::string>& arguments) {
    const option* const longOptions = LongOptions();

    // The spelling of the option with value `value` that the user most likely
    // wrote: the long one when the argument started with "--".
    auto spelling = [longOptions](int value, bool asLong) -> std::string {
        for (const option* o = longOptions; o->name != nullptr; ++o) {
            // Options without a letter always get their long name, whatever asLong says.
            if (o->val == value && (asLong || value >= kBeside)) {
                return std::string("--") + o->name;
            }
        }
        return std::string("-") + char(value);
    };
    auto fail = [](std::string text) { return ParseResult{std::nullopt, std::move(text)}; };

    // getopt_long wants a writable argv with the program name in front.
    std::vector<std::string> copies;
    copies.reserve(arguments.size() + 1);
    copies.emplace_back("vellumar-cli");
    copies.insert(copies.end(), arguments.begin(), arguments.end());
    // argv holds pointers into the strings of `copies`, so `copies` must not change or grow while
    // getopt_long runs; the closing nullptr follows the C convention for argv.
    std::vector<char*> argv;
    argv.reserve(copies.size() + 1);
    for (std::string& copy : copies) {
        argv.push_back(copy.data());
    }
    argv.push_back(nullptr);
    const int argc = int(copies.size());

    CliOptions options;
    bool beside = false;
    bool folder = false;
    opterr = 0;
    optind = 0;  // starts the library's scan afresh, also on a second call
    for (;;) {
        // optind before the call is the index of the argument getopt_long is about to read; 0
        // right after the reset means the first argument, index 1.
        const int previous = optind == 0 ? 1 : optind;
        const int c = ::getopt_long(argc, argv.data(), ShortOptions(), longOptions, nullptr);
        if (c == -1) {
            break;
        }
        // The argument being read (for a missing value, the option itself).
        const std::string current = previous < argc ? copies[std::size_t(previous)] : copies.back();
        const bool asLong = current.starts_with("--");
        const std::string value = optarg != nullptr ? optarg : "";
        switch (c) {
            case 'o':
                // -o "" reaches here with an empty value and is refused.
                if (value.empty()) {
                    return fail("option '" + spelling(c, asLong) + "' needs a folder");
                }
                folder = true;
                options.outputFolder = value;
                break;
            case kBeside:
                beside = true;
                break;
            case kExtension: {
                // ".epub" means what "epub" means.
                std::string extension = value;
                if (extension.starts_with('.')) {
                    extension.erase(0, 1);
                }
                // A lone "." is also empty once the dot is taken away and is refused.
                if (extension.empty()) {
                    return fail("option '--extension' needs an extension such as epub, or *");
                }
                options.extension = extension;
                break;
            }
            case 'j': {
                const std::optional<int> jobs = ParseJobs(value);
                if (!jobs) {
                    return fail("option '" + spelling(c, asLong) +
                                "' needs a whole number from 1 to " + std::to_string(kMaxJobs) +
                                ", not '" + value + "'");
                }
                options.jobs = *jobs;
                break;
            }
            case kEngine:
                if (!converter::IsEngineName(value)) {
                    return fail("option '--engine' needs " + converter::EngineNames() + ", not '" +
                                value + "'");
                }
                options.engine = value;
                break;
            case 'q':
                options.quiet = true;
                break;
            case 'v':
                options.verbose = true;
                break;
            case kJson:
                options.json = true;
                break;
            case 'h':
                options.help = true;
                break;
            case kVersion:
                options.version = true;
                break;
            // The leading '-' in the short options makes each non-option argument come back as
            // code 1 with optarg set to it, so paths keep their order among the options.
            case 1:
                options.paths.push_back(value);
                break;
            // The leading ':' makes a missing value return ':' with optopt set to the option's
            // code.
            case ':':
                return fail("option '" + spelling(optopt, asLong) + "' needs a value");
            default:
                // For a short option getopt_long puts the unknown letter in optopt.
                if (!asLong) {
                    return fail("unknown option '-" + std::string(1, char(optopt)) + "'");
                }
                // A nonzero optopt on a long argument is taken as a known switch given "=value",
                // such as "--quiet=1".
                if (optopt != 0) {
                    return fail("option '" + spelling(optopt, true) + "' takes no value");
                }
                return fail(UnknownLong(current, longOptions));
        }
    }
    // What follows "--".
    for (int i = optind; i < argc; ++i) {
        options.paths.push_back(copies[std::size_t(i)]);
    }
    // Help and version return before the checks below, so "--help -q -v" with no path still shows
    // the help.
    if (options.help || options.version) {
        return {options, {}};
    }
    if (folder && beside) {
        return fail("options '-o' and '--beside' exclude each other");
    }
    if (options.quiet && options.verbose) {
        return fail("options '-q' and '-v' exclude each other");
    }
    if (options.paths.empty()) {
        return fail("no PATH given: name the e-books or folders to convert");
    }
    // Neither -o nor --beside leaves OutputMode::Stored.
    options.output = folder ? OutputMode::Folder : beside ? OutputMode::Beside : OutputMode::Stored;
    return {options, {}};
}

int DefaultJobs() {
    cpu_set_t set;
    CPU_ZERO(&set);
    // The affinity mask counts only the processors this process may run on; when it cannot be
    // read, the count of online processors is used, and 1 if that fails too.
    if (::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) {
        return CPU_COUNT(&set);
    }
    const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? int(online) : 1;
}

// The option lines come from OptionLines, so they follow the same list as the parser.
std::string HelpText(const std::string& program) {
    return "Usage: " + program +
           " [OPTION]... PATH...\n"
           "Convert EPUB e-books into LIT files with the converter built into Vellumar.\n"
           "\n"
           "Each PATH is a file, converted whatever its extension, or a folder, searched\n"
           "with everything below it for files of one extension.\n"
           "\n" +
           OptionLines() +
           "\n"
           "Long options may be shortened to any unambiguous beginning, and short ones\n"
           "grouped (-qj2).\n"
           "\n"
           "Results go to standard output; progress and errors to standard error.\n"
           "\n"
           "Each result is named after its source, with the extension replaced by\n"
           "\".lit\". When two sources give the same result, the first is converted and\n"
           "the later one fails, naming the first; a result of an earlier run is replaced.\n"
           "\n"
           "The books our converter declines go to calibre's ebook-convert when it is\n"
           "installed (unless --engine native):\n" +
           converter::WrapWords(converter::kDeclinedBooks, "  ", 78) +
           "\n"
           "Exit status: 0 when every file was converted, 1 when some were not or a\n"
           "folder held no matching file, 2 for a usage error or an output folder that\n"
           "does not exist or cannot be written.\n"
           "Interrupted by a signal, the converters are stopped (their files fail),\n"
           "the files not yet started are counted as not started in one line, the\n"
           "temporary converter is removed, and the program ends by that signal.\n"
           "\n" +
           programinfo::BugReportLine();
}

// Passes the program name through to programinfo::VersionText.
std::string VersionText(const std::string& program) {
    return programinfo::VersionText(program);
}

}  // namespace vellumar::cli
