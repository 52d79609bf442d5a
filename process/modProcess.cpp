#include "process/modProcess.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <csignal>
#include <exception>
#include <vector>

#include "base/RuntimeError.h"
#include "base/UniqueFd.h"
#include "process/ChildProcess.h"
#include "process/PosixProcessLauncher.h"
#include "process/ProcessLauncher.h"

namespace vellumar::modProcess {
namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

constexpr int kDefaultWindowStyle = 6;
constexpr std::int32_t kFirstCounterCycle = 50;
constexpr std::int32_t kCyclesPerStep = 150;

// Rounds to the nearest integer, a half to the even neighbour, whatever the
// floating-point rounding mode happens to be. Raises 6 outside 32 bits.
std::int32_t RoundHalfEven(double x) {
    double rounded = std::floor(x);
    const double fraction = x - rounded;
    if (fraction > 0.5 || (fraction == 0.5 && std::fmod(rounded, 2.0) != 0.0)) {
        rounded += 1.0;
    }
    if (!(rounded >= double(INT32_MIN) && rounded <= double(INT32_MAX))) {
        Raise(err::kOverflow);
    }
    return static_cast<std::int32_t>(rounded);
}

constexpr off_t kOutputKept = off_t{64} * 1024;
constexpr std::size_t kOutputHeadKept = std::size_t{4} * 1024;

// An anonymous file for a child's output when it is wanted, else /dev/null;
// -1 (a pipe then) when neither can be opened.
int OutputFile(bool wanted) {
    return wanted ? ::memfd_create("converter-output", MFD_CLOEXEC)
                  : ::open("/dev/null", O_WRONLY | O_CLOEXEC);
}

// Appends the last kOutputKept bytes of the file `fd` to `sink`.
void ReadTail(int fd, std::string& sink) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        return;
    }
    off_t at = info.st_size > kOutputKept ? info.st_size - kOutputKept : 0;
    char buffer[16384];
    for (;;) {
        const ssize_t got = ::pread(fd, buffer, sizeof buffer, at);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return;
        }
        sink.append(buffer, std::size_t(got));
        at += got;
    }
}

// Appends the first kOutputHeadKept bytes of the file `fd` to `sink`.
void ReadHead(int fd, std::string& sink) {
    char buffer[kOutputHeadKept];
    std::size_t have = 0;
    while (have < sizeof buffer) {
        const ssize_t got = ::pread(fd, buffer + have, sizeof buffer - have, off_t(have));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        have += std::size_t(got);
    }
    sink.append(buffer, have);
}

// The wait of one RunAndWait call. Every call into the display, the pump and
// the output sink goes through here: the first failure is kept for the end,
// and the part that failed is left out from then on (a failed pump is replaced
// by a plain wait), so the child is always waited for to its end.
class Wait final {
  public:
    Wait(ChildProcess& child, IProgressDisplay* progress, IEventPump& pump, std::string* output)
        : m_child(child), m_progress(progress), m_pump(&pump), m_output(output) {}

    IProgressDisplay* Progress() const { return m_progress; }

    void DoEvents() {
        Keep([&] { m_pump->DoEvents(); }, [&] { m_pump = &m_plainPump; });
    }

    // Spends `interval` inside the pump, draining the child's output, and
    // returns early once the child has ended.
    void Sleep(milliseconds interval) {
        const auto deadline = steady_clock::now() + interval;
        bool waited = false;
        std::vector<int> wakeFds;
        while (!m_child.HasEnded()) {
            const auto left = std::chrono::ceil<milliseconds>(deadline - steady_clock::now());
            if (waited && left.count() <= 0) {
                break;
            }
            wakeFds.clear();
            if (m_child.ExitFd() >= 0) {
                wakeFds.push_back(m_child.ExitFd());
            }
            if (m_child.OutputFd() >= 0) {
                wakeFds.push_back(m_child.OutputFd());
            }
            const milliseconds timeout = left.count() > 0 ? left : milliseconds{0};
            Keep([&] { m_pump->WaitFor(timeout, wakeFds); }, [&] { m_pump = &m_plainPump; });
            DrainOutput();
            waited = true;
        }
    }

    template <typename Step>
    void Show(Step&& step) {
        if (m_progress != nullptr) {
            Keep([&] { step(*m_progress); }, [&] { m_progress = nullptr; });
        }
    }

    // Takes the output that is left and closes the pipe; a grandchild that
    // still holds the pipe open does not keep the wait going.
    void FinishOutput() {
        DrainOutput();
        m_child.CloseOutput();
    }

    void RaiseFirstError() const {
        if (m_error) {
            std::rethrow_exception(m_error);
        }
    }

    // Takes the child's output from the file `fd` it went to: its tail, and
    // its head into `head` when that is wanted.
    void TakeOutputFrom(int fd, std::string* head) {
        if (m_output != nullptr) {
            Keep([&] { ReadTail(fd, *m_output); }, [&] { m_output = nullptr; });
        }
        if (head != nullptr) {
            Keep([&] { ReadHead(fd, *head); }, [] {});
        }
    }

  private:
    void DrainOutput() {
        Keep([&] { m_child.DrainOutput(m_output); },
             [&] {
                 m_output = nullptr;
                 m_child.DrainOutput(nullptr);
             });
    }

    template <typename Action, typename OnFailure>
    void Keep(Action&& action, OnFailure&& onFailure) {
        try {
            action();
        } catch (...) {
            if (!m_error) {
                m_error = std::current_exception();
            }
            onFailure();
        }
    }

    ChildProcess& m_child;
    IProgressDisplay* m_progress;
    IEventPump* m_pump;
    std::string* m_output;
    PollEventPump m_plainPump;
    std::exception_ptr m_error;
};

std::string CounterText(const std::string& caption, std::int32_t counter) {
    std::string text = caption;
    if (!caption.empty()) {
        text += ", ";
    }
    text += "Please wait.. ";
    text += std::to_string(counter);
    return text;
}

}  // namespace

std::string CommandLine::Text() const {
    std::string text = '"' + program + '"';
    for (const std::string& argument : arguments) {
        text += " \"";
        text += argument;
        text += '"';
    }
    return text;
}

LimitHit LimitThatEnded(const ProcessLimits& limits, std::int32_t exitCode, bool deadlinePassed,
                        std::chrono::microseconds cpuTime) {
    if (deadlinePassed) {
        return LimitHit::Deadline;
    }
    if (limits.cpuSeconds != 0 && (exitCode == kSignalExitBase + SIGXCPU ||
                                   (exitCode == kSignalExitBase + SIGKILL &&
                                    cpuTime >= std::chrono::seconds(limits.cpuSeconds)))) {
        return LimitHit::CpuTime;
    }
    return LimitHit::None;
}

int EffectiveWindowStyle(std::optional<int> windowStyle) {
    if (!windowStyle || *windowStyle < 0 || *windowStyle > 6) {
        return kDefaultWindowStyle;
    }
    return *windowStyle;
}

std::int32_t ProgressStep(std::int32_t count) {
    if (count == 0) {
        Raise(err::kDivisionByZero);
    }
    return RoundHalfEven(100.0 / count / 10.0);
}

std::int32_t ProgressCap(std::int32_t count, std::int32_t startValue) {
    const std::int32_t step = ProgressStep(count);
    return RoundHalfEven(100.0 / count + startValue - step);
}

std::int32_t RunAndWait(const CommandLine& command, std::optional<int> windowStyle,
                        IProgressDisplay* progress, const std::string& caption,
                        std::int32_t startValue, std::int32_t count, IEventPump& pump,
                        const RunOptions& options) {
    PosixProcessLauncher posixLauncher;
    IProcessLauncher& launcher = options.launcher != nullptr ? *options.launcher : posixLauncher;
    // The child's output goes to a file, which lives as long as anyone holds
    // it: a child that outlives this process does not die writing to a pipe
    // whose reader has gone.
    const UniqueFd outputFile(OutputFile(options.output != nullptr));
    CommandLine startedCommand = command;
    startedCommand.outputFd = outputFile.Get();
    LaunchResult started = launcher.Launch(startedCommand, EffectiveWindowStyle(windowStyle));
    if (!started.child) {
        return ErrorNumberFromErrno(started.error) + kStartErrorBase;
    }
    ChildProcess& child = *started.child;

    Wait wait(child, progress, pump, options.output);
    const auto deadline = steady_clock::now() + command.limits.deadline;
    bool deadlinePassed = false;
    std::int32_t exitCode = 0;
    std::int32_t cycle = 0;
    for (;;) {
        exitCode = child.TryReap().value_or(kStillActive);
        wait.DoEvents();
        wait.Sleep(options.pollInterval);
        if (command.limits.deadline.count() > 0 && !deadlinePassed &&
            steady_clock::now() >= deadline && !child.HasEnded()) {
            // It and whatever it started; the next cycles reap it.
            child.Signal(SIGKILL);
            deadlinePassed = true;
        }
        if (wait.Progress() != nullptr) {
            wait.DoEvents();
            if (cycle < INT32_MAX) {
                ++cycle;
            }
            if (cycle >= kFirstCounterCycle) {
                wait.DoEvents();
                const std::int32_t counter = cycle - kFirstCounterCycle;
                wait.Show([&](IProgressDisplay& display) {
                    display.SetText(CounterText(caption, counter));
                    if (counter % kCyclesPerStep == 0) {
                        const std::int32_t step = ProgressStep(count);
                        const std::int32_t cap = ProgressCap(count, startValue);
                        const double value =
                            double(counter) / kCyclesPerStep * step + double(startValue);
                        display.SetValue(value >= cap ? double(cap) : value);
                    }
                });
                wait.DoEvents();
            }
            wait.DoEvents();
        }
        wait.DoEvents();
        if (exitCode != kStillActive) {
            break;
        }
    }
    wait.FinishOutput();
    if (outputFile.Valid()) {
        wait.TakeOutputFrom(outputFile.Get(), options.outputHead);
    }

    wait.Show([&](IProgressDisplay& display) {
        display.SetText(caption.empty() ? std::string("Progress Bar") : caption);
    });
    if (options.limitHit != nullptr) {
        *options.limitHit =
            LimitThatEnded(command.limits, exitCode, deadlinePassed, child.CpuTime());
    }
    wait.RaiseFirstError();
    return exitCode;
}

}  // namespace vellumar::modProcess
