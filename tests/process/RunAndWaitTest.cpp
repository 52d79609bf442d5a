/*
 * Tests RunAndWait, which starts a command line through a launcher, pumps events while it waits,
 * drives an optional progress display and returns the child's exit code, a signal-based code or a
 * start-error code. Test doubles wrap the real parts: RecordingDisplay logs each text and value
 * and can run hooks or raise, CountingPump counts its calls and hands each wait on to
 * PollEventPump, and RecordingLauncher records the window style before it forwards to
 * PosixProcessLauncher. Many tests end a child by creating a stop file from a display or pump
 * hook. The progress timeline is therefore fixed by cycle counts, not by wall time. The pure
 * helpers for the progress step and cap, the limit that ended a child and command text quoting are
 * checked directly.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "base/RuntimeError.h"
#include "process/PosixProcessLauncher.h"
#include "process/modProcess.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace vellumar::modProcess {
namespace {

using test::ReadFile;
using test::TempDir;

// VELLUMAR_SOURCE_DIR must be defined by the build; the scripts under fakes are run as real child
// programs.
std::string Fake(const std::string& name) {
    return std::string(VELLUMAR_SOURCE_DIR) + "/tests/process/fakes/" + name;
}

// Lets a test set an exit code or inspect the child's environment and descriptors with one script
// string.
CommandLine Sh(const std::string& script) {
    return {"/bin/sh", {"-c", script}};
}

// A progress bar that records every write; optional hooks let a test end the
// child at a chosen moment, or make the display fail.
class RecordingDisplay final : public IProgressDisplay {
  public:
    std::string Text() const override { return m_text; }
    // The hook runs and the failure is raised before the text is stored. A failing display
    // therefore keeps its old text and adds nothing to texts, while textCalls still counts the
    // attempt.
    void SetText(const std::string& text) override {
        ++textCalls;
        if (onText) {
            onText(text);
        }
        if (failWith != 0) {
            Raise(failWith);
        }
        m_text = text;
        texts.push_back(text);
    }
    double Value() const override { return m_value; }
    // Each value is logged with the text showing at that moment, so Counter can tie every value
    // move to its cycle.
    void SetValue(double value) override {
        m_value = value;
        values.emplace_back(m_text, value);
        if (onValue) {
            onValue(m_text, value);
        }
    }

    std::vector<std::string> texts;
    std::vector<std::pair<std::string, double>> values;  // text shown when the value was set
    std::function<void(const std::string&)> onText;
    std::function<void(const std::string&, double)> onValue;
    std::int32_t failWith = 0;
    int textCalls = 0;

  private:
    std::string m_text = "before";
    double m_value = -1;
};

// The plain pump, counted; `onWait` runs inside every wait.
class CountingPump final : public IEventPump {
  public:
    void DoEvents() override {
        ++doEvents;
        if (failWith != 0) {
            Raise(failWith);
        }
    }
    // The hook runs before the real wait, so a test can end the child on a chosen wait count; the
    // wait itself is unchanged.
    void WaitFor(std::chrono::milliseconds timeout, std::span<const int> fds) override {
        ++waits;
        if (onWait) {
            onWait();
        }
        m_plain.WaitFor(timeout, fds);
    }
    int doEvents = 0;
    int waits = 0;
    std::int32_t failWith = 0;
    std::function<void()> onWait;

  private:
    PollEventPump m_plain;
};

class RecordingLauncher final : public IProcessLauncher {
  public:
    // Records the style RunAndWait passed on, after any clamping, then launches for real.
    LaunchResult Launch(const CommandLine& command, int windowStyle) override {
        styles.push_back(windowStyle);
        return m_real.Launch(command, windowStyle);
    }
    std::vector<int> styles;

  private:
    PosixProcessLauncher m_real;
};

// The number after "Please wait.. " in a counter text.
int Counter(const std::string& text) {
    const std::string marker = "Please wait.. ";
    const auto at = text.rfind(marker);
    // rfind takes the last marker, so a caption that happens to contain the marker does not
    // mislead it. -1 marks a text that is not a counter, such as the restored caption.
    return at == std::string::npos ? -1 : std::stoi(text.substr(at + marker.size()));
}

// Creates an empty file if it is absent; the waiting children in these tests end once their stop
// file exists.
void Touch(const std::string& path) {
    ::close(::open(path.c_str(), O_CREAT | O_WRONLY, 0644));
}

// True when this process has no child left, zombie or running.
bool NoChildrenLeft() {
    // waitpid(-1) fails with ECHILD only when there is no child at all, so an unreaped zombie
    // makes this false.
    return ::waitpid(-1, nullptr, WNOHANG) == -1 && errno == ECHILD;
}

// The iterator's own descriptor is open during every count, so it cancels out when two counts are
// compared.
int OpenDescriptors() {
    int n = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        ++n;
    }
    return n;
}

TEST(RunAndWaitProgress, StepAndCapRoundHalvesToEven) {
    // The steps are 10 divided by the count, rounded half to even: 4 gives 2.5 -> 2, 6 gives 1.67
    // -> 2, 20 gives 0.5 -> 0 and -1 gives -10.
    const std::vector<std::pair<int, int>> steps = {{1, 10}, {2, 5},  {3, 3},   {4, 2},
                                                    {5, 2},  {6, 2},  {7, 1},   {19, 1},
                                                    {20, 0}, {21, 0}, {-1, -10}};
    for (const auto& [count, step] : steps) {
        EXPECT_EQ(ProgressStep(count), step) << "count " << count;
    }
    struct Cap {
        int count, start, cap;
    };
    // 8 files: 12.5 + start - 1, so 11.5 -> 12 and 12.5 -> 12; 40 files: 2.5 -> 2.
    for (const Cap& c : std::vector<Cap>{{2, 50, 95},
                                         {1, 0, 90},
                                         {3, 33, 63},
                                         {4, 0, 23},
                                         {8, 0, 12},
                                         {8, 1, 12},
                                         {40, 0, 2}}) {
        EXPECT_EQ(ProgressCap(c.count, c.start), c.cap) << c.count << " files from " << c.start;
    }
    // Returns the number of the RuntimeError the call raised, or 0 if it raised none, so failures
    // compare as plain numbers.
    const auto number = [](const std::function<void()>& f) {
        try {
            f();
        } catch (const RuntimeError& e) {
            return e.Number();
        }
        return 0;
    };
    EXPECT_EQ(number([] { ProgressStep(0); }), err::kDivisionByZero);
    EXPECT_EQ(number([] { ProgressCap(0, 10); }), err::kDivisionByZero);
    // A count of zero divides by zero in both helpers, and the largest start overflows the cap.
    EXPECT_EQ(number([] { ProgressCap(1, INT32_MAX); }), err::kOverflow);
}

TEST(RunAndWaitProgress, QuickExitLeavesTextAloneUntilTheEnd) {
    for (const auto& [caption, restored] : std::vector<std::pair<std::string, std::string>>{
             {"Processing: a.epub", "Processing: a.epub"}, {"", "Progress Bar"}}) {
        RecordingDisplay display;
        CountingPump pump;
        // The child exits before any counter appears, so the only text write is the restore at the
        // end: the caption, or "Progress Bar" when the caption is empty. No value is set, yet
        // events are still pumped.
        EXPECT_EQ(RunAndWait(Sh("exit 3"), 0, &display, caption, 40, 1, pump), 3);
        EXPECT_EQ(display.texts, std::vector<std::string>{restored});
        EXPECT_TRUE(display.values.empty());
        EXPECT_GT(pump.doEvents, 0);
    }
}

TEST(RunAndWaitProgress, CounterStartsAtTheFiftiethCycle) {
    for (const auto& [caption, prefix, restored] :
         std::vector<std::tuple<std::string, std::string, std::string>>{
             {"Processing: a.epub", "Processing: a.epub, ", "Processing: a.epub"},
             {"", "", "Progress Bar"}}) {
        TempDir dir;
        const std::string stop = dir / "stop";
        RecordingDisplay display;
        // The stop file appears when counter 1 is first shown, so the run yields a short text
        // sequence that can be checked write by write.
        display.onText = [&](const std::string& text) {
            if (Counter(text) == 1) {
                Touch(stop);
            }
        };
        CountingPump pump;
        // The fake's second argument, "4", is the exit code expected back; the 1 ms poll interval
        // keeps cycles short.
        const std::int32_t result = RunAndWait({Fake("wait-for-file.sh"), {stop, "4"}}, 0, &display,
                                               caption, 0, 1, pump, {.pollInterval = 1ms});
        EXPECT_EQ(result, 4);
        ASSERT_GE(display.texts.size(), 3u);
        EXPECT_EQ(display.texts[0], prefix + "Please wait.. 0");
        EXPECT_EQ(display.texts[1], prefix + "Please wait.. 1");
        EXPECT_EQ(display.texts.back(), restored);
        // Counter texts rise by exactly one per write, with no gaps or repeats, until the final
        // restore.
        for (std::size_t i = 1; i + 1 < display.texts.size(); ++i) {
            EXPECT_EQ(display.texts[i], prefix + "Please wait.. " + std::to_string(i));
        }
        // The value moves first on the fiftieth cycle, to the start value.
        ASSERT_FALSE(display.values.empty());
        EXPECT_EQ(display.values[0], std::make_pair(prefix + "Please wait.. 0", 0.0));
    }
}

TEST(RunAndWaitProgress, ValueMovesOneStepEvery150CyclesUpToTheCap) {
    struct Case {
        int count, start, step, cap;
    };
    // Each case is {count, start, step, cap}, and the step matches ProgressStep(count). {2, 50}
    // climbs by 5 until it reaches 95, {20, 30} has step 0 and stays at 30, and {3, 0} climbs by 3
    // to 30.
    for (const Case& c : std::vector<Case>{{2, 50, 5, 95}, {20, 30, 0, 30}, {3, 0, 3, 30}}) {
        TempDir dir;
        const std::string stop = dir / "stop";
        RecordingDisplay display;
        display.onValue = [&](const std::string& text, double) {
            // Stopping only after counter 1650 gives at least twelve moves (0, 150, ..., 1650).
            // That is enough for the first case to reach its cap: 50 + 9 * 5 = 95.
            if (Counter(text) >= 1650) {
                Touch(stop);
            }
        };
        CountingPump pump;
        // A zero poll interval lets the 1650 and more cycles finish quickly.
        EXPECT_EQ(RunAndWait({Fake("wait-for-file.sh"), {stop}}, 0, &display, "x", c.start, c.count,
                             pump, {.pollInterval = 0ms}),
                  0);
        ASSERT_GE(display.values.size(), 12u) << c.count;
        for (std::size_t i = 0; i < display.values.size(); ++i) {
            const auto& [text, value] = display.values[i];
            // Move i happens when the counter reads 150 * i, and its value is start + i * step,
            // held at the cap.
            EXPECT_EQ(Counter(text), int(i) * 150);
            EXPECT_EQ(value, std::min(c.start + int(i) * c.step, c.cap))
                << c.count << " files, move " << i;
        }
    }
}

TEST(RunAndWaitProgress, NullDisplayWaitsAllTheSame) {
    CountingPump pump;
    // With no display nothing is written, but the wait still runs through the pump until the child
    // exits with 9.
    EXPECT_EQ(
        RunAndWait(Sh("sleep 0.2; exit 9"), 0, nullptr, "x", 0, 1, pump, {.pollInterval = 1ms}), 9);
    EXPECT_GT(pump.waits, 0);
}

TEST(RunAndWaitProgress, EventsRunWhileTheChildWorks) {
    // The child only ends when the pump has been given control a few times;
    // a wait that blocks the window would never return.
    TempDir dir;
    const std::string stop = dir / "stop";
    CountingPump pump;
    // The child ends only after the fifth wait. A RunAndWait that blocked in one call, without
    // returning to the pump, would never finish.
    pump.onWait = [&] {
        if (pump.waits == 5) {
            Touch(stop);
        }
    };
    EXPECT_EQ(RunAndWait({Fake("wait-for-file.sh"), {stop, "2"}}, 0, nullptr, "", 0, 1, pump), 2);
    EXPECT_GE(pump.waits, 5);
}

TEST(RunAndWaitStart, FailedStartReturnsTheErrorAtOnce) {
    TempDir dir;
    const std::string notExecutable = dir.WriteFile("plain file.sh", "#!/bin/sh\nexit 0\n");
    ::chmod(notExecutable.c_str(), 0644);
    // A failed launch returns kStartErrorBase plus an error number. A missing path, a name not
    // found on PATH and an empty program give file-not-found; a file without execute permission
    // and a directory give permission-denied.
    const std::vector<std::pair<std::string, std::int32_t>> cases = {
        {dir / "missing converter", err::kFileNotFound},
        {"vellumar-no-such-converter", err::kFileNotFound},
        {"", err::kFileNotFound},
        {notExecutable, err::kPermissionDenied},
        {dir.Path(), err::kPermissionDenied},
    };
    for (const auto& [program, number] : cases) {
        RecordingDisplay display;
        CountingPump pump;
        EXPECT_EQ(RunAndWait({program, {"in.epub", "out.lit"}}, 0, &display, "c", 0, 1, pump),
                  kStartErrorBase + number)
            << program;
        // A failed start returns before any text, value, event or wait.
        EXPECT_EQ(display.textCalls, 0);
        EXPECT_TRUE(display.values.empty());
        EXPECT_EQ(pump.doEvents + pump.waits, 0);
    }
    CountingPump pump;
    EXPECT_EQ(RunAndWait({dir / "missing"}, 0, nullptr, "", 0, 1, pump), -2147221451);
}

TEST(RunAndWaitStart, WindowStyleOutsideZeroToSixBecomesSix) {
    const std::vector<std::pair<std::optional<int>, int>> cases = {
        {std::nullopt, 6}, {-1, 6}, {7, 6}, {INT_MIN, 6}, {0, 0}, {1, 1}, {5, 5}, {6, 6}};
    for (const auto& [given, used] : cases) {
        RecordingLauncher launcher;
        CountingPump pump;
        EXPECT_EQ(
            RunAndWait({"/bin/true"}, given, nullptr, "", 0, 1, pump, {.launcher = &launcher}), 0);
        EXPECT_EQ(launcher.styles, std::vector<int>{used});
    }
}

TEST(RunAndWaitChild, ArgumentsArriveExactlyAsGiven) {
    TempDir dir;
    // A leading dash, quotes, non-ASCII characters and spaces in both the folder and the file name
    // must all reach the launch unchanged.
    const std::string program = dir / "-tools \"quoted\" é/-print args.sh";
    fs::create_directories(fs::path(program).parent_path());
    fs::copy_file(Fake("print-args.sh"), program);
    ::chmod(program.c_str(), 0755);
    const std::vector<std::string> arguments = {
        "with \"quote\"", "two  blanks", "-n", "--output=x.lit", "a'b", "$HOME",
        ";echo hacked",   "é ü.epub",    "",   "back\\slash",    "*"};
    std::string expected;
    for (const std::string& argument : arguments) {
        expected += "<" + argument + ">\n";
    }
    std::string output;
    CountingPump pump;
    EXPECT_EQ(RunAndWait({program, arguments}, 0, nullptr, "", 0, 1, pump, {.output = &output}), 0);
    EXPECT_EQ(output, expected);
}

TEST(RunAndWaitChild, ExitCodeIsPassedBackAndSignalsGive128Plus) {
    // Exit codes from 0 to 255 pass through as they are; a death by signal returns kSignalExitBase
    // plus the signal number, 137 for SIGKILL.
    const std::vector<std::pair<CommandLine, std::int32_t>> cases = {
        {{"/bin/true"}, 0},
        {Sh("exit 3"), 3},
        {{"sh", {"-c", "exit 7"}}, 7},  // found through PATH
        {Sh("exit 255"), 255},
        {{Fake("kill-self.sh"), {"TERM"}}, kSignalExitBase + SIGTERM},
        {{Fake("kill-self.sh"), {"KILL"}}, 137},
    };
    for (const auto& [command, code] : cases) {
        CountingPump pump;
        EXPECT_EQ(RunAndWait(command, 0, nullptr, "", 0, 1, pump), code) << command.Text();
    }
}

TEST(RunAndWaitChild, ChildGetsTheGivenEnvironmentOverOursAndOursStaysAsItWas) {
    test::ScopedEnv temp("TEMP", "/ours");
    test::ScopedEnv kept("VELLUMAR_KEPT", "yes");
    CommandLine command = Sh("printf '%s %s %s' \"$TEMP\" \"$VELLUMAR_KEPT\" \"$VELLUMAR_NEW\"");
    // Given entries override this process's values for the child only (TEMP), variables not given
    // are still inherited (VELLUMAR_KEPT), and a value may itself contain '='. Afterwards this
    // process's own environment is unchanged.
    command.environment = {"TEMP=/run folder", "VELLUMAR_NEW=a=b"};
    std::string output;
    CountingPump pump;
    EXPECT_EQ(RunAndWait(command, 0, nullptr, "", 0, 1, pump, {.output = &output}), 0);
    EXPECT_EQ(output, "/run folder yes a=b");
    EXPECT_STREQ(std::getenv("TEMP"), "/ours");
    EXPECT_EQ(std::getenv("VELLUMAR_NEW"), nullptr);
}

TEST(RunAndWaitChild, OutputIsDrainedWhileWaiting) {
    // A megabyte fills any pipe many times over; the child is never held up
    // by it, and the last 64 KiB of it are kept.
    std::string output;
    CountingPump pump;
    EXPECT_EQ(RunAndWait({Fake("chatty.sh"), {"1000000"}}, 0, nullptr, "", 0, 1, pump,
                         {.output = &output}),
              0);
    // One million bytes are written, but only a tail of 65536 is kept: 65531 'x' plus the five
    // bytes of "done\n".
    EXPECT_TRUE(output == std::string(65536 - 5, 'x') + "done\n") << output.size();
    // The same chatty child must also finish when its output is not captured.
    EXPECT_EQ(RunAndWait({Fake("chatty.sh"), {"1000000"}}, 0, nullptr, "", 0, 1, pump), 0);

    // stdin is /dev/null: a converter that reads it meets its end at once.
    output.clear();
    // cat reaches end of input at once, so the shell goes on to echo.
    EXPECT_EQ(RunAndWait(Sh("cat; echo end"), 0, nullptr, "", 0, 1, pump, {.output = &output}), 0);
    EXPECT_EQ(output, "end\n");
}

TEST(RunAndWaitChild, OutputGoesToAFileNotToAPipe) {
    // A pipe would close with this process, and a child still writing to it
    // would die of it; a file outlives us.
    CountingPump pump;
    std::string output;
    // Both tests write to the captured output, so stderr and stdout end up in the same file.
    EXPECT_EQ(RunAndWait(Sh("test -p /dev/stdout && echo pipe || echo file; "
                            "test -p /dev/stderr && echo pipe >&2 || echo file >&2"),
                         0, nullptr, "", 0, 1, pump, {.output = &output}),
              0);
    EXPECT_EQ(output, "file\nfile\n");
    // Unwanted output goes nowhere at all.
    EXPECT_EQ(RunAndWait(Sh("test \"$(readlink /proc/$$/fd/1)\" = /dev/null"), 0, nullptr, "", 0, 1,
                         pump),
              0);
}

TEST(RunAndWaitChild, HelperLeftRunningByTheChildDoesNotHoldTheWait) {
    std::string output;
    CountingPump pump;
    EXPECT_EQ(RunAndWait(Sh("sleep 60 & echo $!"), 0, nullptr, "", 0, 1, pump, {.output = &output}),
              0);
    // echo $! prints the pid of the background sleep. Signal 0 only checks that the pid is still
    // alive, which shows the wait ended with the shell and not with the helper that holds its
    // output. The helper is then killed to clean up.
    const pid_t helper = std::stoi(output);
    EXPECT_EQ(::kill(helper, 0), 0) << "the wait lasted until the helper ended";
    ::kill(helper, SIGKILL);
}

TEST(RunAndWaitChild, ChildSeesNullStdinAndNoneOfOurDescriptors) {
    // If descriptors leaked into the child, this one would show up in its listing.
    const int inherited = ::open("/dev/null", O_RDONLY);  // deliberately not close-on-exec
    ASSERT_GE(inherited, 3);
    std::string output;
    CountingPump pump;
    EXPECT_EQ(RunAndWait(Sh("readlink /proc/$$/fd/0; ls /proc/$$/fd"), 0, nullptr, "", 0, 1, pump,
                         {.output = &output}),
              0);
    ::close(inherited);
    // $$ is the shell, so the listing is its own descriptors: 0 on /dev/null, 1, 2 and nothing
    // inherited.
    EXPECT_EQ(output, "/dev/null\n0\n1\n2\n");
}

TEST(RunAndWaitChild, ThousandRunsLeaveNoZombieAndNoDescriptor) {
    // After 1000 runs, the descriptor count must match the count taken before, and no child may be
    // left unreaped.
    const int before = OpenDescriptors();
    CountingPump pump;
    for (int i = 0; i < 1000; ++i) {
        ASSERT_EQ(RunAndWait({"/bin/true"}, 0, nullptr, "", 0, 1, pump), 0) << "run " << i;
    }
    EXPECT_EQ(OpenDescriptors(), before);
    EXPECT_TRUE(NoChildrenLeft());
}

TEST(RunAndWaitChild, FailureDuringTheWaitStillWaitsForTheChild) {
    struct Case {
        const char* what;
        std::int32_t count;
        std::int32_t displayFails;
        std::int32_t pumpFails;
        std::int32_t raised;
    };
    for (const Case& c : std::vector<Case>{{"failing display", 1, err::kDeviceIo, 0, 57},
                                           {"count of 0", 0, 0, 0, err::kDivisionByZero},
                                           {"failing pump", 1, 0, err::kInternal, 51}}) {
        // The failure happens on the fiftieth cycle at the latest; only then
        // does the child start its last 0.3 seconds of work.
        TempDir dir;
        const std::string stop = dir / "stop";
        const std::string done = dir / "done";
        RecordingDisplay display;
        display.failWith = c.displayFails;
        // The stop file is created on the first counter text, even when that write goes on to
        // raise, because the hook runs before the failure.
        display.onText = [&](const std::string& text) {
            if (Counter(text) == 0) {
                Touch(stop);
            }
        };
        CountingPump pump;
        pump.failWith = c.pumpFails;
        // The child works for another 0.3 s after the stop file appears and then creates done.
        // done existing once RunAndWait returns or raises proves it waited for the child before
        // passing the error on.
        const std::string script = "while [ ! -e " + test::ShellQuote(stop) +
                                   " ]; do sleep 0.01; done; sleep 0.3; : >" +
                                   test::ShellQuote(done);
        std::int32_t raised = 0;
        try {
            RunAndWait(Sh(script), 0, &display, "c", 10, c.count, pump, {.pollInterval = 1ms});
        } catch (const RuntimeError& e) {
            raised = e.Number();
        }
        EXPECT_EQ(raised, c.raised) << c.what;
        EXPECT_TRUE(fs::exists(done)) << c.what << ": returned before the child ended";
        EXPECT_TRUE(NoChildrenLeft()) << c.what;
        if (c.displayFails != 0) {
            EXPECT_EQ(display.textCalls, 1) << "a failed display is left alone";
        }
        if (c.count == 0) {
            // With a count of zero, the first counter text is shown before the step division
            // raises, and no value is ever set.
            EXPECT_EQ(display.texts, std::vector<std::string>{"c, Please wait.. 0"});
            EXPECT_TRUE(display.values.empty());
        }
    }
}

// True once `pid` is gone (a zombie of another parent counts as gone), waiting
// up to ten seconds for it.
bool Ends(pid_t pid) {
    // Polls up to 1000 times, 10 ms apart. The state letter follows the first ") " in the stat
    // text, and a text without ") " counts as gone.
    for (int i = 0; i < 1000; ++i) {
        const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
        const auto state = stat.find(") ");
        if (state == std::string::npos || stat[state + 2] == 'Z') {
            return true;
        }
        ::usleep(10000);
    }
    return false;
}

TEST(RunAndWaitLimits, ChildStartsWithTheLimitsInAGroupOfItsOwn) {
    // What the child sees: its processor seconds, its address space in KiB,
    // and whether it leads its own process group.
    const std::string script =
        "pgrp=$(cut -d' ' -f5 /proc/$$/stat); "
        "echo $(ulimit -t) $(ulimit -v) $([ \"$pgrp\" = $$ ] && echo leads || echo joins)";
    // With no limits, the child stays in this process's group. Limits on processor time or memory,
    // or a deadline alone, put it in a group of its own. 1024 MB shows as 1048576 KiB in ulimit
    // -v.
    struct Case {
        ProcessLimits limits;
        std::string seen;
    } cases[] = {
        {{}, "unlimited unlimited joins\n"},
        {{.cpuSeconds = 7, .memoryMegabytes = 1024}, "7 1048576 leads\n"},
        {{.deadline = 60s}, "unlimited unlimited leads\n"},
    };
    for (const Case& c : cases) {
        CommandLine command = Sh(script);
        command.limits = c.limits;
        std::string output;
        // hit starts as Deadline, so finding None afterwards proves RunAndWait wrote it.
        LimitHit hit = LimitHit::Deadline;
        CountingPump pump;
        EXPECT_EQ(
            RunAndWait(command, 0, nullptr, "", 0, 1, pump, {.output = &output, .limitHit = &hit}),
            0);
        EXPECT_EQ(output, c.seen);
        EXPECT_EQ(hit, LimitHit::None);
    }
}

TEST(RunAndWaitLimits, DeadlineKillsTheChildAndWhatItStarted) {
    TempDir dir;
    CommandLine command = Sh("sleep 60 & echo $! > " + dir / "helper" + "; wait");
    // The shell waits on a 60 s sleep. The 200 ms deadline must end the shell with SIGKILL, and
    // the background sleep it started must end as well.
    command.limits.deadline = 200ms;
    LimitHit hit = LimitHit::None;
    CountingPump pump;
    EXPECT_EQ(RunAndWait(command, 0, nullptr, "", 0, 1, pump, {.limitHit = &hit}),
              kSignalExitBase + SIGKILL);
    EXPECT_EQ(hit, LimitHit::Deadline);
    EXPECT_TRUE(NoChildrenLeft());
    const std::string helper = ReadFile(dir / "helper");
    ASSERT_FALSE(helper.empty());
    EXPECT_TRUE(Ends(std::stoi(helper))) << "the child's own child outlived the deadline";
}

TEST(RunAndWaitLimits, ProcessorTimeEndsASpinningChild) {
    CommandLine command = Sh("while :; do :; done");
    // A one-second bound on processor time ends the endless loop with SIGXCPU, which is reported
    // as CpuTime.
    command.limits.cpuSeconds = 1;
    LimitHit hit = LimitHit::None;
    CountingPump pump;
    EXPECT_EQ(RunAndWait(command, 0, nullptr, "", 0, 1, pump, {.limitHit = &hit}),
              kSignalExitBase + SIGXCPU);
    EXPECT_EQ(hit, LimitHit::CpuTime);
}

TEST(RunAndWaitLimits, TheLimitThatEndedAChild) {
    const ProcessLimits cpu{.cpuSeconds = 10};
    struct Case {
        ProcessLimits limits;
        std::int32_t exitCode;
        bool deadlinePassed;
        std::chrono::microseconds cpuTime;
        LimitHit hit;
    } cases[] = {
        {cpu, 0, false, 1s, LimitHit::None},
        {cpu, kSignalExitBase + SIGXCPU, false, 10s, LimitHit::CpuTime},
        // SIGKILL after the grace: the processor time, but only when it was used up.
        {cpu, kSignalExitBase + SIGKILL, false, 15s, LimitHit::CpuTime},
        {cpu, kSignalExitBase + SIGKILL, false, 2s, LimitHit::None},
        {cpu, kSignalExitBase + SIGKILL, true, 2s, LimitHit::Deadline},
        // Without a bound on processor time, its signals are the child's own.
        {{}, kSignalExitBase + SIGXCPU, false, 15s, LimitHit::None},
    };
    // The function only classifies. Under a 10 s processor bound, SIGXCPU means CpuTime. SIGKILL
    // means CpuTime only when the time used is at least the bound (15 s, not 2 s). A passed
    // deadline turns a SIGKILL into Deadline.
    for (const Case& c : cases) {
        EXPECT_EQ(LimitThatEnded(c.limits, c.exitCode, c.deadlinePassed, c.cpuTime), c.hit)
            << c.exitCode << " after " << c.cpuTime.count() << " us";
    }
}

TEST(RunAndWaitChild, CommandLineTextQuotesEveryPart) {
    // The program and every argument are wrapped in double quotes and joined by single spaces,
    // even when a part has no space.
    EXPECT_EQ((CommandLine{"/opt/conv/ebook-convert", {"/in/a b.epub", "/out/a b.lit"}}.Text()),
              "\"/opt/conv/ebook-convert\" \"/in/a b.epub\" \"/out/a b.lit\"");
    EXPECT_EQ(CommandLine{"true"}.Text(), "\"true\"");
}

}  // namespace
}  // namespace vellumar::modProcess
