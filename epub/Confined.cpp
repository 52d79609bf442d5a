/*
 * Runs a callback in a forked child under CPU-time and address-space limits, and collects what it
 * writes back over a pipe. The child writes one tag byte, then either the result bytes or a
 * failure reason. It exits with 0, with 2 on an unknown exception, or with kOutOfMemoryExit on
 * bad_alloc. The parent reads until end of file, a wall-clock deadline or an output cap, kills the
 * child in the last two cases, and reaps it with wait4 to get its CPU time. It then turns the exit
 * status and the received bytes into a result or a ConfinedFailure.
 */
#include "epub/Confined.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <new>

#include "base/UniqueFd.h"

namespace vellumar::epub {

namespace {

// What the child says first: 'R' and the result, or 'F' and the reason.
constexpr char kResult = 'R';
constexpr char kFailure = 'F';
constexpr int kOutOfMemoryExit = 3;
// Caps what the parent buffers from the child at 256 MiB; more ends the run as a failure.
constexpr std::size_t kMaxOutput = 256ULL << 20;

// VmSize is given in kB, so a shift by 10 makes bytes: "VmSize: 204800 kB" gives 209,715,200.
// stoull skips the leading spaces and stops at " kB", and a missing line gives 0.
std::uint64_t AddressSpaceInUse() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("VmSize:")) {
            return std::stoull(line.substr(7)) << 10;
        }
    }
    return 0;
}

// Retries after EINTR and after short writes, and gives up without a word on any other error or a
// zero write, leaving the parent a cut-short or empty message.
void WriteAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return;
        }
        done += static_cast<std::size_t>(n);
    }
}

[[noreturn]] void Child(int out, const ConfinedWork& work, const ConfinedLimits& limits,
                        std::uint64_t inUse) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The CPU limit rounds up to whole seconds: 2.3 s gives a soft limit of 3, where the kernel
    // sends SIGXCPU, and a hard limit of 4, where it sends SIGKILL.
    const auto seconds = static_cast<rlim_t>(std::ceil(limits.seconds));
    const rlimit cpu{seconds, seconds + 1};
    ::setrlimit(RLIMIT_CPU, &cpu);
    rlimit space{};
    // The address-space limit is the parent's size at fork plus the allowance, and it only ever
    // lowers an existing soft limit.
    if (::getrlimit(RLIMIT_AS, &space) == 0) {
        const rlim_t wanted = inUse + limits.memory;
        if (space.rlim_cur == RLIM_INFINITY || wanted < space.rlim_cur) {
            space.rlim_cur = wanted;
            ::setrlimit(RLIMIT_AS, &space);
        }
    }
    // The exit code carries the outcome: 0 after a message, kOutOfMemoryExit after bad_alloc, 2
    // after any other exception.
    int code = 0;
    try {
        auto result = work();
        if (auto* bytes = std::get_if<std::string>(&result)) {
            WriteAll(out, std::string(1, kResult));
            WriteAll(out, *bytes);
        } else {
            WriteAll(out, kFailure + std::get<ConfinedFailure>(result).why);
        }
    } catch (const std::bad_alloc&) {
        code = kOutOfMemoryExit;
    } catch (...) {
        code = 2;
    }
    ::_exit(code);
}

}  // namespace

std::variant<std::string, ConfinedFailure> RunConfined(const ConfinedWork& work,
                                                       const ConfinedLimits& limits,
                                                       double* cpuSeconds) {
    const std::string slow =
        "took longer than " + std::to_string(static_cast<int>(std::ceil(limits.seconds))) + " s";
    const std::string large =
        "needed more than " + std::to_string(limits.memory >> 20) + " MB of memory, or failed";
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0) {
        return ConfinedFailure{ConfinedFailure::Kind::Failed, std::strerror(errno)};
    }
    UniqueFd reader(pipe[0]);
    UniqueFd writer(pipe[1]);
    // Measured before the fork, because the child's address space starts as a copy of the
    // parent's.
    const std::uint64_t inUse = AddressSpaceInUse();
    const pid_t pid = ::fork();
    if (pid < 0) {
        return ConfinedFailure{ConfinedFailure::Kind::Failed, std::strerror(errno)};
    }
    if (pid == 0) {
        // The child closes its read end; Child never returns.
        reader.Reset();
        Child(writer.Get(), work, limits, inUse);
    }
    // Closing the parent's copy of the write end lets read return 0 once the child closes its end
    // or exits; without it the loop would run until the deadline.
    writer.Reset();

    using Clock = std::chrono::steady_clock;
    // The wall-clock deadline is twice the CPU limit plus one second: 5 s of CPU gives 11,000 ms.
    const auto deadline =
        Clock::now() + std::chrono::milliseconds(static_cast<long>(limits.seconds * 2000) + 1000);
    std::string received;
    bool late = false;
    bool tooMuch = false;
    char buffer[1 << 16];
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            late = true;
            break;
        }
        pollfd fd{reader.Get(), POLLIN, 0};
        // A poll error other than EINTR ends reading. EINTR or a timeout with no event goes round
        // again, and the next pass then finds the deadline.
        if (::poll(&fd, 1, static_cast<int>(left.count())) < 0 && errno != EINTR) {
            break;
        }
        if (fd.revents == 0) {
            continue;
        }
        const ssize_t n = ::read(reader.Get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // 0 is end of file: the child has closed the pipe or exited.
        if (n <= 0) {
            break;
        }
        received.append(buffer, static_cast<std::size_t>(n));
        if (received.size() > kMaxOutput) {
            tooMuch = true;
            break;
        }
    }
    // In the other cases the child is not signalled, and wait4 blocks until it ends.
    if (late || tooMuch) {
        ::kill(pid, SIGKILL);
    }
    int status = 0;
    rusage usage{};
    // wait4 also fills rusage with the child's user and system CPU time.
    while (::wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    if (cpuSeconds != nullptr) {
        auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
        *cpuSeconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    }
    // SIGXCPU from the soft CPU limit and SIGKILL from the hard limit or from the parent both
    // count as too slow.
    if (late ||
        (WIFSIGNALED(status) && (WTERMSIG(status) == SIGXCPU || WTERMSIG(status) == SIGKILL))) {
        return ConfinedFailure{ConfinedFailure::Kind::TooSlow, slow};
    }
    // Any other abnormal end, including the bad_alloc exit code 3 and an empty message, is
    // reported as too large.
    if (tooMuch || !WIFEXITED(status) || WEXITSTATUS(status) != 0 || received.empty()) {
        return ConfinedFailure{ConfinedFailure::Kind::TooLarge, large};
    }
    // The first byte is the tag; dropping it leaves the reason or the result.
    if (received.front() == kFailure) {
        return ConfinedFailure{ConfinedFailure::Kind::Failed, received.substr(1)};
    }
    received.erase(0, 1);
    return received;
}

}  // namespace vellumar::epub
