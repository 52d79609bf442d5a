// Scans a folder tree for "epub" files into a list, the way the "Add All EPUB
// File(s) In Folder" button does, and reports how many rows it added and the
// longest time the event loop went without a turn.
//
//   vellumar-bench-scan ROOT  ->  "ROWS MAX_GAP_MS"
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "filelist/AddFiles.h"
#include "filelist/MemoryList.h"

namespace {

using namespace vellumar;
using Clock = std::chrono::steady_clock;

class Settings final : public ISettingsStore {
  public:
    std::string Read(std::string_view key, std::string_view defaultText) override {
        const auto it = m_values.find(std::string(key));
        return it == m_values.end() ? std::string(defaultText) : it->second;
    }
    void Write(std::string_view key, std::string_view text) override {
        m_values[std::string(key)] = std::string(text);
    }

  private:
    std::map<std::string, std::string> m_values;
};

// Answers the extension box with its preset and the picker with the root.
class Answers final : public IDialogs {
  public:
    explicit Answers(std::string root) : m_root(std::move(root)) {}
    std::string BrowseForFolder(const std::string&, const std::string&) override { return m_root; }
    std::vector<std::string> OpenFileNames(const std::string&, const std::string&) override {
        return {};
    }
    std::optional<std::string> InputBox(const std::string&, const std::string&,
                                        const std::string& preset) override {
        return preset;
    }

  private:
    std::string m_root;
};

class Pointer final : public IWindowPointer {
  public:
    int MousePointer() const override { return m_pointer; }
    void SetMousePointer(int pointer) override { m_pointer = pointer; }

  private:
    int m_pointer = kDefault;
};

// Records the longest stretch between two turns of the event loop.
class GapPump final : public IEventPump {
  public:
    void DoEvents() override { Turn(); }
    void WaitFor(std::chrono::milliseconds, std::span<const int>) override { Turn(); }
    void Turn() {
        const Clock::time_point now = Clock::now();
        m_longest = std::max(m_longest, now - m_last);
        m_last = now;
    }
    double LongestMs() const {
        return std::chrono::duration<double, std::milli>(m_longest).count();
    }

  private:
    Clock::time_point m_last = Clock::now();
    Clock::duration m_longest{};
};

class NoBoxes final : public IMessageBox {
  public:
    MessageResult Show(const MessageRequest& request) override {
        std::fprintf(stderr, "box: %s\n", request.text.c_str());
        return MessageResult::Ok;
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s ROOT\n", argv[0]);
        return 2;
    }
    MemoryList rows;
    Settings settings;
    NoBoxes box;
    Answers dialogs(argv[1]);
    Pointer pointer;
    GapPump pump;
    AddFiles(rows, settings, box, dialogs, pointer, pump).ScanFolder();
    pump.Turn();  // the stretch after the last turn counts too
    std::printf("%d %.1f\n", rows.Count(), pump.LongestMs());
    return 0;
}
