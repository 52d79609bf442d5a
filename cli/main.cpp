// vellumar-cli: the command-line companion of the Vellumar window. It converts
// e-books with the same converter, the same rules and the same stored output
// choice, where no window can open.
#include <string>
#include <vector>

#include "cli/CliProgram.h"
#include "convert/TempFolder.h"
#include "resources/Resource101.h"
#include "settings/QtSettingsStore.h"

int main(int argc, char** argv) {
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) {
        arguments.emplace_back(argv[i]);
    }
    vellumar::QtSettingsStore settings;
    vellumar::cli::CliEnvironment environment;
    environment.loader = &vellumar::LoadResource101;
    // The environment is read here, at the program's edge, and only once.
    environment.tempFolder = vellumar::TempFolder::Path();
    environment.settings = &settings;
    return vellumar::cli::RunCli(arguments, environment);
}
