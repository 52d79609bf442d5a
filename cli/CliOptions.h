#pragma once

#include <optional>
#include <string>
#include <vector>

namespace vellumar::cli {

// Where the results go.
enum class OutputMode {
    Stored,  // the window's stored choice
    Folder,  // every result in one folder (-o DIR)
    Beside,  // each result next to its source (--beside)
};

// What the command line asked for.
struct CliOptions {
    std::vector<std::string> paths;
    OutputMode output = OutputMode::Stored;
    std::string outputFolder;        // with OutputMode::Folder
    std::string extension = "epub";  // of the files taken from folders; "*" takes every file
    int jobs = 0;                    // converters at once; 0 = one per core
    // One of converter::kEngines; empty when not given, and the converter then
    // follows VELLUMAR_ENGINE in the environment, or its default.
    std::string engine;
    bool quiet = false;
    bool verbose = false;  // show what each converter printed
    bool json = false;
    bool help = false;
    bool version = false;
};

// The options, or the text of the usage error that stops the program.
struct ParseResult {
    std::optional<CliOptions> options;
    std::string error;
};

// Parses the arguments that follow the program name with the C library's
// getopt_long, so the usual forms work: "--name VALUE", "--name=VALUE", any
// unambiguous abbreviation of a long name, "-o DIR", "-oDIR", grouped short
// options ("-qj2"), options after the paths, and "--" to end the options.
// With --help or --version the rest of the command line is still checked for
// unknown options but no PATH is required.
ParseResult ParseArguments(const std::vector<std::string>& arguments);

// The most converters at once that -j accepts.
inline constexpr int kMaxJobs = 1024;

// Converters at once when -j is not given: the processors this process may run on.
int DefaultJobs();

// The --help text, with `program` as the name in the synopsis.
std::string HelpText(const std::string& program);

// The --version text.
std::string VersionText(const std::string& program);

}  // namespace vellumar::cli
