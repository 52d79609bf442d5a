#pragma once

#include <string>
#include <vector>

#include "convert/Deployment.h"
#include "settings/SettingsStore.h"

namespace vellumar::cli {

// What the command line needs from its surroundings.
struct CliEnvironment {
    std::string programName = "vellumar-cli";
    // The converter archive the run deploys.
    Deployment::ResourceLoader loader;
    // The temporary folder the run's private folder is made in.
    std::string tempFolder;
    // The window's settings store, read (never written) when neither -o nor
    // --beside is given.
    ISettingsStore* settings = nullptr;
};

inline constexpr int kExitConverted = 0;
inline constexpr int kExitSomeFailed = 1;
inline constexpr int kExitUsage = 2;

// The whole command line: parses `arguments` (without the program name),
// gathers the files, deploys the converter into a private run folder,
// converts, removes the converter and reports. Returns the exit status. When
// SIGINT, SIGTERM or SIGHUP arrives while converting, the converters are
// stopped and everything is cleaned up, and then the process ends by that
// same signal.
int RunCli(const std::vector<std::string>& arguments, const CliEnvironment& environment);

}  // namespace vellumar::cli
