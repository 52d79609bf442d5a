#include "process/PosixProcessLauncher.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/UniqueFd.h"

extern char** environ;

namespace vellumar::modProcess {
namespace {

// posix_spawn's attribute and file-action objects, released on every path.
class SpawnSetup final {
  public:
    SpawnSetup() {
        m_attrError = ::posix_spawnattr_init(&m_attr);
        m_actionsError = ::posix_spawn_file_actions_init(&m_actions);
    }
    ~SpawnSetup() {
        if (m_attrError == 0) {
            ::posix_spawnattr_destroy(&m_attr);
        }
        if (m_actionsError == 0) {
            ::posix_spawn_file_actions_destroy(&m_actions);
        }
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    // Child: default signal handling, nothing blocked, stdin from /dev/null,
    // stdout and stderr to `outputFd`, nothing else open.
    int Prepare(int outputFd) {
        if (m_attrError != 0) {
            return m_attrError;
        }
        if (m_actionsError != 0) {
            return m_actionsError;
        }
        sigset_t all;
        sigset_t none;
        sigfillset(&all);
        sigemptyset(&none);
        int rc = ::posix_spawnattr_setsigdefault(&m_attr, &all);
        if (rc == 0) {
            rc = ::posix_spawnattr_setsigmask(&m_attr, &none);
        }
        if (rc == 0) {
            rc =
                ::posix_spawnattr_setflags(&m_attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
        }
        if (rc == 0) {
            rc = ::posix_spawn_file_actions_addopen(&m_actions, STDIN_FILENO, "/dev/null", O_RDONLY,
                                                    0);
        }
        if (rc == 0) {
            rc = ::posix_spawn_file_actions_adddup2(&m_actions, outputFd, STDOUT_FILENO);
        }
        if (rc == 0) {
            rc = ::posix_spawn_file_actions_adddup2(&m_actions, outputFd, STDERR_FILENO);
        }
        if (rc == 0) {
            rc = ::posix_spawn_file_actions_addclosefrom_np(&m_actions, STDERR_FILENO + 1);
        }
        return rc;
    }

    const posix_spawnattr_t* Attr() const { return &m_attr; }
    const posix_spawn_file_actions_t* Actions() const { return &m_actions; }

  private:
    posix_spawnattr_t m_attr{};
    posix_spawn_file_actions_t m_actions{};
    int m_attrError;
    int m_actionsError;
};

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

}  // namespace

LaunchResult PosixProcessLauncher::Launch(const CommandLine& command, int /*windowStyle*/) {
    LaunchResult result;
    if (command.program.empty()) {
        result.error = ENOENT;
        return result;
    }
    Pipe pipe;
    if (pipe.Error() != 0) {
        result.error = pipe.Error();
        return result;
    }
    SpawnSetup setup;
    if (const int rc = setup.Prepare(pipe.WriteEnd()); rc != 0) {
        result.error = rc;
        return result;
    }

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

    const bool searchPath = command.program.find('/') == std::string::npos;
    pid_t pid = -1;
    const int rc = searchPath ? ::posix_spawnp(&pid, command.program.c_str(), setup.Actions(),
                                               setup.Attr(), argv.data(), childEnvironment)
                              : ::posix_spawn(&pid, command.program.c_str(), setup.Actions(),
                                              setup.Attr(), argv.data(), childEnvironment);
    if (rc != 0) {
        result.error = rc;
        return result;
    }
    pipe.CloseWrite();

    const int outputFd = pipe.TakeReadEnd();
    ::fcntl(outputFd, F_SETFL, ::fcntl(outputFd, F_GETFL) | O_NONBLOCK);
    // Without a pidfd (too many open files) the child is still ours and is
    // waited for by polling its status every cycle.
    // A pidfd is always close-on-exec. (The C library's own wrapper is not
    // usable from C++ in this glibc: its header lacks C linkage.)
    const int exitFd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    result.child.emplace(pid, exitFd, outputFd);
    return result;
}

}  // namespace vellumar::modProcess
