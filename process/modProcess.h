#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/EventPump.h"
#include "base/ProgressDisplay.h"

// Module modProcess: starts an external program and waits for it to end while
// the window keeps processing its events, counting "Please wait.. " on the
// progress display during long waits.
namespace vellumar::modProcess {

class IProcessLauncher;

// Added to the run-time error number of a failed start to form the result.
inline constexpr std::int32_t kStartErrorBase = -2147221504;
// The stored exit code of a process that has not ended yet.
inline constexpr std::int32_t kStillActive = 259;
// Exit code of a child ended by signal s: 128 + s (SIGKILL gives 137).
inline constexpr std::int32_t kSignalExitBase = 128;
// Exit code of a child that ended but whose status some other part of the
// process collected first, so that its own code cannot be read.
inline constexpr std::int32_t kLostExitCode = 255;

// The program and its arguments as a list: nothing is ever re-parsed by a
// shell, so a blank, a quote or a leading dash stays inside its own argument.
struct CommandLine {
    std::string program;  // path of the program, not searched in PATH unless it has no '/'
    std::vector<std::string> arguments{};  // passed as they are, one argv entry each
    // "NAME=value" entries the child gets on top of this process's environment
    // (replacing a variable of the same name); the caller's own is untouched.
    std::vector<std::string> environment{};
    // Where the child's stdout and stderr go: this descriptor of the caller's
    // (a file, which outlives this process), or, when -1, a pipe that the
    // ChildProcess reads.
    int outputFd = -1;
    // The child is killed when the thread that started it ends, however it
    // ends (kill -9 included), so that no converter outlives its run.
    bool endWithParent = false;
    std::string Text() const;  // for display/logs: each part in double quotes, joined by blanks
};

struct RunOptions {
    std::chrono::milliseconds pollInterval{100};
    // When set, receives the child's stdout and stderr (their last 64 KiB).
    // They go to an anonymous file, never to a pipe, so that a child goes on
    // writing when this process has ended.
    std::string* output = nullptr;
    // When set, receives the first 4 KiB of that output, where a program
    // says what it is about to do before its talk can push it out of the tail.
    std::string* outputHead = nullptr;
    IProcessLauncher* launcher = nullptr;  // nullptr = the real POSIX launcher
};

// The window style a start really uses: omitted, below 0 or above 6 give 6.
int EffectiveWindowStyle(std::optional<int> windowStyle);

// The forward step of the progress value for a batch of `count` files:
// 100 / count / 10 rounded half to even. A count of 0 raises error 11.
std::int32_t ProgressStep(std::int32_t count);

// The value the wait never moves the display beyond:
// 100 / count + startValue - step, rounded half to even. Raises 11 for a count
// of 0 and 6 when the result does not fit 32 bits.
std::int32_t ProgressCap(std::int32_t count, std::int32_t startValue);

// Starts `command` (window style as EffectiveWindowStyle says; stdin from
// /dev/null, stdout and stderr into `options.output` or discarded; a
// `command.outputFd` of the caller's is replaced) and waits
// until it ends, one poll cycle per `options.pollInterval`. The interval is
// spent inside `pump`, and it is cut short when the child ends, so an ended
// child is noticed at once. With a `progress` display, from the fiftieth cycle
// on its text reads `caption` + ", " (only when caption is not empty) +
// "Please wait.. " + (cycle - 50), and every 150 cycles its value moves one
// ProgressStep forward from `startValue`, never past ProgressCap; at the end the
// text is set back to `caption`, or "Progress Bar" when caption is empty.
//
// Returns the child's exit code (kSignalExitBase + signal number when a signal
// ended it). When the program cannot be started, returns the run-time error
// number of the failure plus kStartErrorBase at once (a missing program:
// 53 + kStartErrorBase = -2147221451); then neither display nor pump is touched.
//
// A child once started is always waited for and reaped. When the display, the
// pump or the step arithmetic (a count of 0) fails during the wait, the wait
// goes on without that display (the pump falls back to a plain wait), and once
// the child has ended and been reaped the first such error is raised again.
std::int32_t RunAndWait(const CommandLine& command, std::optional<int> windowStyle,
                        IProgressDisplay* progress, const std::string& caption,
                        std::int32_t startValue, std::int32_t count, IEventPump& pump,
                        const RunOptions& options = {});

}  // namespace vellumar::modProcess
