/*
 * In-memory implementations of the settings store, the dialogs, the window pointer and the event
 * pump, so the adding code runs with no window and each call it makes can be checked afterwards. A
 * test fills the public queues and maps before a call, then reads the recorded requests, the
 * pointer history and the turn count after it.
 */
#pragma once

#include <chrono>
#include <deque>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/EventPump.h"
#include "base/RuntimeError.h"
#include "base/WindowPointer.h"
#include "filelist/Dialogs.h"
#include "filelist/MemoryList.h"
#include "settings/SettingsStore.h"

// Scripted stand-ins for the window's parts, for the tests of the adding code.
namespace vellumar::test {

class MemorySettings final : public ISettingsStore {
  public:
    // Returns the stored text, or the given default when the key was never written; the default
    // itself is not stored.
    std::string Read(std::string_view key, std::string_view defaultText) override {
        const auto it = values.find(std::string(key));
        return it == values.end() ? std::string(defaultText) : it->second;
    }
    void Write(std::string_view key, std::string_view text) override {
        // With failWrites set the write raises before storing, so the previous value, or its
        // absence, is kept.
        if (failWrites) {
            Raise(err::kPermissionDenied);
        }
        values[std::string(key)] = std::string(text);
    }

    std::map<std::string, std::string> values;
    bool failWrites = false;
};

// Answers each kind of dialog from its own queue (cancel when the queue is
// empty) and records what was asked.
class ScriptedDialogs final : public IDialogs {
  public:
    // One recorded request; `text` holds whichever second argument that dialog kind takes.
    struct Asked {
        std::string title;
        std::string text;  // start folder, filter or prompt
        std::string preset;
    };

    // Each dialog first records the request, then pops the next scripted answer; an empty string,
    // an empty list or an empty optional is what the code sees as a cancel.
    std::string BrowseForFolder(const std::string& title, const std::string& startFolder) override {
        browses.push_back({title, startFolder, {}});
        return Next(folders, std::string());
    }
    std::vector<std::string> OpenFileNames(const std::string& title,
                                           const std::string& filter) override {
        opens.push_back({title, filter, {}});
        return Next(files, std::vector<std::string>());
    }
    std::optional<std::string> InputBox(const std::string& prompt, const std::string& title,
                                        const std::string& preset) override {
        // Stored as title, prompt, preset although the parameters arrive as prompt, title, so
        // `Asked::title` is the title for every kind.
        inputs.push_back({title, prompt, preset});
        return Next(answers, std::optional<std::string>());
    }

    std::deque<std::string> folders;
    std::deque<std::vector<std::string>> files;
    std::deque<std::optional<std::string>> answers;
    std::vector<Asked> browses, opens, inputs;

  private:
    template <typename T>
    static T Next(std::deque<T>& queue, T cancel) {
        // Once the scripted answers run out, every further call is a cancel, so a test scripts
        // only the answers it wants taken.
        if (queue.empty()) {
            return cancel;
        }
        T value = queue.front();
        queue.pop_front();
        return value;
    }
};

class RecordingPointer final : public IWindowPointer {
  public:
    int MousePointer() const override { return current; }
    // Every set is appended, including a repeat of the same value; the starting kDefault is not in
    // the history.
    void SetMousePointer(int pointer) override {
        current = pointer;
        history.push_back(pointer);
    }

    int current = kDefault;
    std::vector<int> history;
};

class CountingPump final : public IEventPump {
  public:
    // Both kinds of yield count as one turn.
    void DoEvents() override { ++turns; }
    void WaitFor(std::chrono::milliseconds, std::span<const int>) override { ++turns; }

    int turns = 0;
};

}  // namespace vellumar::test
