#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "filelist/Dialogs.h"

namespace vellumar::test {

// Answers each kind of dialog from its own queue and records what was asked.
// A dialog whose queue is empty is cancelled, after telling `onUnscripted`
// (a test that must never meet an unscripted dialog fails there).
class ScriptedDialogs final : public IDialogs {
  public:
    struct Asked {
        std::string title;
        std::string text;    // start folder, filter or prompt
        std::string preset;  // or the suggested file
    };

    std::string BrowseForFolder(const std::string& title, const std::string& startFolder) override {
        browses.push_back({title, startFolder, {}});
        return Next(folders, std::string(), "folder dialog");
    }
    std::vector<std::string> OpenFileNames(const std::string& title,
                                           const std::string& filter) override {
        opens.push_back({title, filter, {}});
        return Next(files, std::vector<std::string>(), "file dialog");
    }
    std::optional<std::string> InputBox(const std::string& prompt, const std::string& title,
                                        const std::string& preset) override {
        inputs.push_back({title, prompt, preset});
        return Next(answers, std::optional<std::string>(), "input box");
    }

    std::string SaveFileName(const std::string& title, const std::string& filter,
                             const std::string& suggested) override {
        saves.push_back({title, filter, suggested});
        return Next(saveNames, std::string(), "save dialog");
    }

    std::deque<std::string> folders;
    std::deque<std::string> saveNames;
    std::deque<std::vector<std::string>> files;
    std::deque<std::optional<std::string>> answers;
    std::vector<Asked> browses, opens, inputs, saves;
    std::function<void(const std::string& dialog)> onUnscripted;

  private:
    template <typename T>
    T Next(std::deque<T>& queue, T cancel, const std::string& dialog) {
        if (queue.empty()) {
            if (onUnscripted) {
                onUnscripted(dialog);
            }
            return cancel;
        }
        T value = std::move(queue.front());
        queue.pop_front();
        return value;
    }
};

}  // namespace vellumar::test
