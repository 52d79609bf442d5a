// Writes and reads settings through the program's store from a separate
// process: the concurrency test starts two of these at once, and the settings
// benchmark times their writes.
//
//   vellumar_settings_tool write FILE PREFIX COUNT   writes PREFIX0..PREFIX<COUNT-1>
//   vellumar_settings_tool rewrite FILE KEY COUNT    writes KEY COUNT times, a
//                                                   longer text each time (typing)
//   vellumar_settings_tool read FILE KEY DEFAULT     prints the value
//   vellumar_settings_tool default-file              prints the user's store file
#include <cstdlib>
#include <iostream>
#include <string>

#include "base/RuntimeError.h"
#include "settings/QtSettingsStore.h"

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
        if (command == "rewrite" && argc == 5) {
            QtSettingsStore store(argv[2]);
            const int count = std::atoi(argv[4]);
            std::string text = "/home/reader/";
            for (int i = 0; i < count; ++i) {
                text += static_cast<char>('a' + i % 26);
                if (text.size() > 60) {
                    text.resize(13);
                }
                store.Write(argv[3], text);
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
    std::cerr << "usage: vellumar_settings_tool write FILE PREFIX COUNT | rewrite FILE KEY COUNT"
                 " | read FILE KEY DEFAULT | default-file\n";
    return 2;
}
