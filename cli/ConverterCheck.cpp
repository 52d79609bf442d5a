/*
 * Starts the converter once with "--version" and watches it until it ends, the time limit passes
 * or a stop signal is confirmed. Each round reads the child's output, tries to reap it, and then
 * waits in poll on the stop descriptor, the child's exit descriptor and its output pipe. A result
 * built with {} means Outcome::Starts with an empty reason. This covers both a clean exit and an
 * expired limit, so only a non-zero exit or a failed launch yields Fails.
 */
#include "cli/ConverterCheck.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>
#include <vector>

#include "convert/ConversionRules.h"

namespace vellumar::cli {

namespace {

using Clock = std::chrono::steady_clock;

// How often a child without a pidfd is looked at.
constexpr std::chrono::milliseconds kStatusPoll{50};

ConverterCheck Fails(std::string reason) {
    return {ConverterCheck::Outcome::Fails, std::move(reason)};
}

// Ends the child and collects it.
void EndChild(modProcess::ChildProcess& child) {
    ::kill(child.Pid(), SIGKILL);
    // SIGKILL cannot be caught, so this loop ends once the kernel has ended the child. It checks
    // every 5 ms.
    while (!child.TryReap()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

}  // namespace

ConverterCheck CheckConverter(const modProcess::CommandLine& converter,
                              modProcess::IProcessLauncher& launcher, int stopFd,
                              const std::function<bool()>& stopRequested,
                              std::chrono::milliseconds limit) {
    // The plain cases first, with the system's own words and no process.
    if (::access(converter.program.c_str(), X_OK) != 0) {
        return Fails(converter.program + ": " + std::strerror(errno));
    }
    modProcess::CommandLine trial = converter;
    // Only the arguments are replaced; the program and its environment are the ones the real
    // conversions will use.
    trial.arguments = {"--version"};
    modProcess::LaunchResult launched = launcher.Launch(trial, 0);
    if (!launched.child) {
        return Fails(converter.program + ": " + std::strerror(launched.error));
    }
    modProcess::ChildProcess& child = *launched.child;
    std::string output;
    const Clock::time_point deadline = Clock::now() + limit;
    for (;;) {
        child.DrainOutput(&output);
        if (const std::optional<std::int32_t> code = child.TryReap()) {
            // A second read after reaping picks up what the child wrote just before it ended, so
            // the last line can name the error.
            child.DrainOutput(&output);
            if (*code == 0) {
                return {};
            }
            const std::string last = ConversionRules::LastOutputLine(output);
            return Fails(converter.program + " ended with code " + std::to_string(*code) +
                         (last.empty() ? "" : ": " + last));
        }
        if (Clock::now() >= deadline) {
            EndChild(child);
            // Still running at the limit counts as starting, as ConverterCheck's Starts promises.
            return {};
        }
        std::vector<pollfd> fds;
        if (stopFd >= 0) {
            fds.push_back({stopFd, POLLIN, 0});
        }
        if (child.ExitFd() >= 0) {
            fds.push_back({child.ExitFd(), POLLIN, 0});
        }
        if (child.OutputFd() >= 0) {
            fds.push_back({child.OutputFd(), POLLIN, 0});
        }
        // With an exit descriptor, poll can sleep until the deadline; without one, it wakes every
        // 50 ms so TryReap is tried again.
        const int timeout =
            child.ExitFd() >= 0
                ? int(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now())
                          .count())
                : int(kStatusPoll.count());
        // A negative timeout would make poll wait forever, so a passed deadline becomes 0.
        const int ready = ::poll(fds.data(), fds.size(), timeout < 0 ? 0 : timeout);
        // fds[0] is the stop descriptor only when stopFd >= 0. A stop signal ends the trial only
        // if stopRequested confirms it.
        if (stopFd >= 0 && ready > 0 && (fds[0].revents & POLLIN) != 0 && stopRequested &&
            stopRequested()) {
            EndChild(child);
            return {ConverterCheck::Outcome::Stopped, {}};
        }
    }
}

}  // namespace vellumar::cli
