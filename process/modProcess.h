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

// Bounds on one child, 0 meaning none. The processor time (all its threads
// together) and the address space are set in the child before it execs, so
// the program and every process it starts (a converter handing a book on)
// have them; the processor time ends a process with SIGXCPU, and with SIGKILL
// a few seconds later if it goes on. The deadline, counted from the start on the wall
// clock, is kept by whoever waits for the child: there the child's whole
// process group is killed. A child with any bound leads a process group of
// its own, so that what it starts ends with it.
struct ProcessLimits {
    std::uint64_t cpuSeconds = 0;
    std::uint64_t memoryMegabytes = 0;  // address space: virtual memory, not what is resident
    std::chrono::milliseconds deadline{0};
    bool Any() const { return cpuSeconds != 0 || memoryMegabytes != 0 || deadline.count() != 0; }
};

// Which bound of ProcessLimits ended a child.
enum class LimitHit { None, Deadline, CpuTime };

// The bound that ended a child with `exitCode` (as RunAndWait gives it) after
// `cpuTime` of processor time: the deadline when the waiter killed it for
// that; the processor time when SIGXCPU ended it, or SIGKILL after it had
// used up its processor time.
LimitHit LimitThatEnded(const ProcessLimits& limits, std::int32_t exitCode, bool deadlinePassed,
                        std::chrono::microseconds cpuTime);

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
    ProcessLimits limits{};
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
    // When set, receives which bound of the command's limits ended the child.
    LimitHit* limitHit = nullptr;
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
// With a deadline in `command.limits`, a child still running when it passes
// is killed with its process group (and reaped); `options.limitHit` tells the
// caller which bound ended it. Without limits the wait has no end of its own.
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
