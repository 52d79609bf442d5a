// vellumar-cli as the tests run it: the same program, with the converter
// archive read from the file named by VELLUMAR_TEST_ARCHIVE (so that a fake
// converter can be deployed), the settings store in the file named by
// VELLUMAR_TEST_SETTINGS and, when VELLUMAR_TEST_DEADLINE_MS is set, that
// deadline for every book instead of the limits its size gives.
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "cli/CliProgram.h"
#include "convert/ConversionLimits.h"
#include "convert/TempFolder.h"
#include "settings/QtSettingsStore.h"

int main(int argc, char** argv) {
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) {
        arguments.emplace_back(argv[i]);
    }
    const char* archive = std::getenv("VELLUMAR_TEST_ARCHIVE");
    const char* settingsFile = std::getenv("VELLUMAR_TEST_SETTINGS");
    if (const char* deadline = std::getenv("VELLUMAR_TEST_DEADLINE_MS")) {
        vellumar::modProcess::ProcessLimits limits;
        limits.deadline = std::chrono::milliseconds(std::atol(deadline));
        vellumar::ConversionLimits::OverrideForTesting(limits);
    }
    static std::vector<std::byte> bytes;
    if (archive != nullptr) {
        std::ifstream in(archive, std::ios::binary);
        for (auto it = std::istreambuf_iterator<char>(in); it != std::istreambuf_iterator<char>();
             ++it) {
            bytes.push_back(std::byte(*it));
        }
    }
    vellumar::QtSettingsStore settings(settingsFile != nullptr ? settingsFile : "");
    vellumar::cli::CliEnvironment environment;
    environment.programName = "vellumar-cli";
    environment.loader = [] { return std::span<const std::byte>(bytes); };
    environment.tempFolder = vellumar::TempFolder::Path();
    environment.settings = &settings;
    return vellumar::cli::RunCli(arguments, environment);
}
