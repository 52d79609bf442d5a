// Writes and reads settings through the program's store from a separate
// process: the concurrency test starts two of these at once, and the settings
// benchmark times their writes.
//
//   vellumar_settings_tool write FILE PREFIX COUNT   writes PREFIX0..PREFIX<COUNT-1>
//   vellumar_settings_tool read FILE KEY DEFAULT     prints the value
//   vellumar_settings_tool default-file              prints the user's store file
#include <cstdlib>
#include <iostream>
#include <string>

#include "app/QtSettingsStore.h"
#include "base/RuntimeError.h"

int main(int argc, char** argv) {
    using vellumar::QtSettingsStore;
    const std::string command = argc > 1 ? argv[1] : "";
    try {
        if (command == "write" && argc == 5) {
            QtSettingsStore store(argv[2]);
            const std::string prefix = argv[3];
            const int count = std::atoi(argv[4]);
            for (int i = 0; i < count; ++i) {
                store.Write(prefix + std::to_string(i), "value " + std::to_string(i));
            }
            return 0;
        }
        if (command == "read" && argc == 5) {
            QtSettingsStore store(argv[2]);
            std::cout << store.Read(argv[3], argv[4]) << '\n';
            return 0;
        }
        if (command == "default-file" && argc == 2) {
            std::cout << QtSettingsStore::DefaultFile() << '\n';
            return 0;
        }
    } catch (const vellumar::RuntimeError& e) {
        std::cerr << e.Number() << ' ' << e.Description() << '\n';
        return 1;
    }
    std::cerr << "usage: vellumar_settings_tool write FILE PREFIX COUNT | read FILE KEY DEFAULT"
                 " | default-file\n";
    return 2;
}
