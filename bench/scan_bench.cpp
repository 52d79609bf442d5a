// Scans a folder tree for "epub" files into a list, the way the "Add All EPUB
// File(s) In Folder" button does, and reports how many rows it added and the
// longest time the event loop went without a turn.
//
//   vellumar-bench-scan ROOT  ->  "ROWS MAX_GAP_MS"
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "filelist/AddFiles.h"
#include "filelist/MemoryList.h"
#include "tests/support/MemorySettings.h"
#include "tests/support/RecordingPointer.h"
#include "tests/support/ScriptedDialogs.h"

namespace {

using namespace vellumar;
using Clock = std::chrono::steady_clock;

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
    test::MemorySettings settings;
    NoBoxes box;
    // The extension box keeps its preset ("epub"); the picker answers the root.
    test::ScriptedDialogs dialogs;
    dialogs.answers.push_back("epub");
    dialogs.folders.push_back(argv[1]);
    test::RecordingPointer pointer;
    GapPump pump;
    AddFiles(rows, settings, box, dialogs, pointer, pump).ScanFolder();
    pump.Turn();  // the stretch after the last turn counts too
    std::printf("%d %.1f\n", rows.Count(), pump.LongestMs());
    return 0;
}
