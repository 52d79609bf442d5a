#include "process/PosixProcessLauncher.h"

#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/UniqueFd.h"

extern char** environ;

namespace vellumar::modProcess {
namespace {

// The child's stack until it execs: a few frames of system calls.
constexpr std::size_t kChildStack = std::size_t{64} * 1024;
// Processor time a child may go on using after SIGXCPU before SIGKILL ends it.
constexpr std::uint64_t kCpuGraceSeconds = 5;

// One resource limit for the child, within what this process may grant.
struct ChildLimit {
    int resource = -1;  // -1: none
    rlimit value{};
};

ChildLimit MakeLimit(int resource, std::uint64_t soft, std::uint64_t hard) {
    ChildLimit limit;
    limit.resource = resource;
    rlimit ours{};
    ::getrlimit(resource, &ours);
    const auto within = [&](std::uint64_t wanted) -> rlim_t {
        return ours.rlim_max != RLIM_INFINITY && wanted > ours.rlim_max ? ours.rlim_max
                                                                        : rlim_t(wanted);
    };
    limit.value.rlim_cur = within(soft);
    limit.value.rlim_max = within(hard);
    return limit;
}

struct ChildLimits {
    bool ownGroup = false;
    ChildLimit cpu;
    ChildLimit memory;
};

ChildLimits MakeLimits(const ProcessLimits& limits) {
    ChildLimits made;
    made.ownGroup = limits.Any();
    if (limits.cpuSeconds != 0) {
        made.cpu = MakeLimit(RLIMIT_CPU, limits.cpuSeconds, limits.cpuSeconds + kCpuGraceSeconds);
    }
    if (limits.memoryMegabytes != 0) {
        const std::uint64_t bytes = limits.memoryMegabytes * 1024 * 1024;
        made.memory = MakeLimit(RLIMIT_AS, bytes, bytes);
    }
    return made;
}

class Pipe final {
  public:
    Pipe() {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) == 0) {
            m_read.Reset(fds[0]);
            m_write.Reset(fds[1]);
        } else {
            m_error = errno;
        }
    }

    int Error() const { return m_error; }
    int WriteEnd() const { return m_write.Get(); }
    int TakeReadEnd() { return m_read.Release(); }
    void CloseWrite() { m_write.Reset(); }

  private:
    UniqueFd m_read;
    UniqueFd m_write;
    int m_error = 0;
};

// The child's environment: this process's, with `overrides` set over it.
std::vector<std::string> ChildEnvironment(const std::vector<std::string>& overrides) {
    std::vector<std::string> entries;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view text = *entry;
        const std::string_view name = text.substr(0, text.find('=') + 1);
        const bool replaced =
            std::any_of(overrides.begin(), overrides.end(),
                        [&](const std::string& o) { return o.starts_with(name); });
        if (!replaced) {
            entries.emplace_back(text);
        }
    }
    entries.insert(entries.end(), overrides.begin(), overrides.end());
    return entries;
}

// The paths to try for `program`, in order: itself when it names a folder,
// else each PATH entry's (an empty entry is the current folder).
std::vector<std::string> ProgramCandidates(const std::string& program) {
    if (program.find('/') != std::string::npos) {
        return {program};
    }
    const char* path = std::getenv("PATH");
    const std::string_view folders = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
    std::vector<std::string> candidates;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = folders.find(':', start);
        const std::string_view folder = folders.substr(start, end - start);
        candidates.push_back(folder.empty() ? program : std::string(folder) + "/" + program);
        if (end == std::string_view::npos) {
            break;
        }
        start = end + 1;
    }
    return candidates;
}

struct ChildPlan {
    pid_t parent;
    bool endWithParent;
    const ChildLimits& limits;
    int input;
    int output;
    const std::vector<char*>& candidates;
    char* const* argv;
    char* const* envp;
    // Set by the child when nothing could be started; the child shares our
    // memory until it execs or ends, and this thread waits until it has.
    volatile int error;
};

// The kernel's own sigaction, for the raw system call below.
struct KernelSigaction {
    void (*handler)(int);
    unsigned long flags;
    void (*restorer)();
    unsigned long mask;
};

// In the child: its own process group and its resource limits, which the
// program it execs keeps. Returns the errno of a failure, else 0.
__attribute__((no_sanitize("address", "undefined"))) int EnterLimits(const ChildLimits& limits) {
    if (limits.ownGroup && ::syscall(SYS_setpgid, 0, 0) != 0) {
        return errno;
    }
    for (const ChildLimit* limit : {&limits.cpu, &limits.memory}) {
        if (limit->resource >= 0 &&
            ::syscall(SYS_prlimit64, 0, limit->resource, &limit->value, nullptr) != 0) {
            return errno;
        }
    }
    return 0;
}

// The child between clone and exec. It runs on a stack of ours in our
// memory (as posix_spawn's child does), so it only makes system calls and
// writes nothing but `plan.error`; the signal calls are raw, past any library
// that watches them. Not instrumented: a sanitizer's bookkeeping would be the
// parent's.
__attribute__((no_sanitize("address", "undefined"))) int BecomeChild(void* argument) {
    ChildPlan& plan = *static_cast<ChildPlan*>(argument);
    if (plan.endWithParent) {
        // Set before anything else; a parent that ended meanwhile is seen at once.
        if (::syscall(SYS_prctl, PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0) != 0 ||
            ::syscall(SYS_getppid) != plan.parent) {
            ::_exit(127);
        }
    }
    // Every signal was blocked for the clone; each goes back to its default
    // action before any is let through.
    KernelSigaction standard{};
    standard.handler = SIG_DFL;
    for (int signal = 1; signal < NSIG; ++signal) {
        ::syscall(SYS_rt_sigaction, signal, &standard, nullptr, sizeof standard.mask);
    }
    const unsigned long none = 0;
    ::syscall(SYS_rt_sigprocmask, SIG_SETMASK, &none, nullptr, sizeof none);
    int error = EnterLimits(plan.limits);
    if (error == 0 &&
        (::dup2(plan.input, STDIN_FILENO) < 0 || ::dup2(plan.output, STDOUT_FILENO) < 0 ||
         ::dup2(plan.output, STDERR_FILENO) < 0)) {
        error = errno;
    } else if (error == 0 && ::close_range(STDERR_FILENO + 1, ~0U, CLOSE_RANGE_CLOEXEC) != 0) {
        // An older kernel: close them one by one.
        const long last = ::sysconf(_SC_OPEN_MAX);
        for (long fd = STDERR_FILENO + 1; fd < (last > 0 ? last : 1024); ++fd) {
            ::close(int(fd));
        }
    }
    if (error == 0) {
        // As a PATH search does: a folder without the program, or without
        // access to it, sends us on to the next; a refusal of access is what
        // is reported when nothing ran.
        error = ENOENT;
        bool refused = false;
        for (char* candidate : plan.candidates) {
            ::execve(candidate, plan.argv, plan.envp);
            if (errno == EACCES) {
                refused = true;
            } else if (errno != ENOENT && errno != ENOTDIR) {
                error = errno;
                break;
            }
        }
        if (error == ENOENT && refused) {
            error = EACCES;
        }
    }
    plan.error = error;
    ::_exit(127);
}

}  // namespace

LaunchResult PosixProcessLauncher::Launch(const CommandLine& command, int /*windowStyle*/) {
    LaunchResult result;
    if (command.program.empty()) {
        result.error = ENOENT;
        return result;
    }
    Pipe output;
    if (command.outputFd < 0 && output.Error() != 0) {
        result.error = output.Error();
        return result;
    }
    const UniqueFd input(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    if (!input.Valid()) {
        result.error = errno;
        return result;
    }

    // Everything the child needs is made here, before it exists.
    std::vector<char*> argv;
    argv.reserve(command.arguments.size() + 2);
    argv.push_back(const_cast<char*>(command.program.c_str()));
    for (const std::string& argument : command.arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);

    std::vector<std::string> environment;
    std::vector<char*> envp;
    if (!command.environment.empty()) {
        environment = ChildEnvironment(command.environment);
        for (std::string& entry : environment) {
            envp.push_back(entry.data());
        }
        envp.push_back(nullptr);
    }
    char** const childEnvironment = envp.empty() ? environ : envp.data();

    std::vector<std::string> candidates = ProgramCandidates(command.program);
    std::vector<char*> candidatePointers;
    candidatePointers.reserve(candidates.size() + 1);
    for (std::string& candidate : candidates) {
        candidatePointers.push_back(candidate.data());
    }

    const ChildLimits limits = MakeLimits(command.limits);
    ChildPlan plan{::getpid(),
                   command.endWithParent,
                   limits,
                   input.Get(),
                   command.outputFd >= 0 ? command.outputFd : output.WriteEnd(),
                   candidatePointers,
                   argv.data(),
                   childEnvironment,
                   0};
    // CLONE_VFORK: this thread waits until the child has exec'd or ended, so
    // our memory is never copied, and a failure is known on return.
    std::vector<char> stack(kChildStack);
    sigset_t all;
    sigset_t old;
    sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &old);
    const pid_t pid =
        ::clone(BecomeChild, stack.data() + stack.size(), CLONE_VM | CLONE_VFORK | SIGCHLD, &plan);
    const int cloneError = errno;
    ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
    if (pid < 0) {
        result.error = cloneError;
        return result;
    }
    output.CloseWrite();
    if (plan.error != 0) {
        int ignored = 0;
        while (::waitpid(pid, &ignored, 0) < 0 && errno == EINTR) {
        }
        result.error = plan.error;
        return result;
    }

    int outputFd = -1;
    if (command.outputFd < 0) {
        outputFd = output.TakeReadEnd();
        ::fcntl(outputFd, F_SETFL, ::fcntl(outputFd, F_GETFL) | O_NONBLOCK);
    }
    // Without a pidfd (too many open files) the child is still ours and is
    // waited for by polling its status every cycle.
    // A pidfd is always close-on-exec. (The C library's own wrapper is not
    // usable from C++ in this glibc: its header lacks C linkage.)
    const int exitFd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    result.child.emplace(pid, exitFd, outputFd, limits.ownGroup);
    return result;
}

}  // namespace vellumar::modProcess
