#include "process/ChildProcess.h"

#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "process/modProcess.h"

namespace vellumar::modProcess {
namespace {

std::int32_t ExitCodeOf(int status) {
    if (WIFEXITED(status)) {
        return WEXITSTATUS(status);
    }
    if (WIFSIGNALED(status)) {
        return kSignalExitBase + WTERMSIG(status);
    }
    return kLostExitCode;
}

}  // namespace

ChildProcess::ChildProcess(pid_t pid, int exitFd, int outputFd, bool leadsGroup)
    : m_pid(pid), m_exitFd(exitFd), m_outputFd(outputFd), m_leadsGroup(leadsGroup) {}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : m_pid(std::exchange(other.m_pid, -1)),
      m_exitFd(std::move(other.m_exitFd)),
      m_outputFd(std::move(other.m_outputFd)),
      m_leadsGroup(other.m_leadsGroup),
      m_reaped(std::exchange(other.m_reaped, true)),
      m_exitCode(other.m_exitCode),
      m_cpuTime(other.m_cpuTime) {}

ChildProcess::~ChildProcess() {
    Release();
}

void ChildProcess::Release() {
    m_outputFd.Reset();
    if (!m_reaped && m_pid > 0) {
        // Only reached when the wait was cut short by something it could not
        // handle; blocking here is better than leaving a zombie.
        int status = 0;
        while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
        }
        m_reaped = true;
    }
    m_exitFd.Reset();
}

bool ChildProcess::HasEnded() const {
    if (m_reaped) {
        return true;
    }
    if (!m_exitFd.Valid()) {
        return false;
    }
    pollfd fd{m_exitFd.Get(), POLLIN, 0};
    return ::poll(&fd, 1, 0) > 0 && (fd.revents & (POLLIN | POLLHUP | POLLERR)) != 0;
}

std::optional<std::int32_t> ChildProcess::TryReap() {
    if (m_reaped) {
        return m_exitCode;
    }
    int status = 0;
    rusage usage{};
    pid_t rc;
    do {
        rc = ::wait4(m_pid, &status, WNOHANG, &usage);
    } while (rc < 0 && errno == EINTR);
    if (rc == 0) {
        return std::nullopt;
    }
    // ECHILD: someone else collected the child (SIGCHLD ignored, or a handler
    // that reaps everything). It has ended, but its code is gone.
    m_exitCode = rc == m_pid ? ExitCodeOf(status) : kLostExitCode;
    if (rc == m_pid) {
        m_cpuTime = std::chrono::seconds(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                    std::chrono::microseconds(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
    }
    m_reaped = true;
    return m_exitCode;
}

void ChildProcess::Signal(int signal) const {
    if (m_reaped || m_pid <= 0) {
        return;
    }
    // An unreaped child keeps its number, and with it the group's.
    if (!m_leadsGroup || ::kill(-m_pid, signal) != 0) {
        ::kill(m_pid, signal);
    }
}

void ChildProcess::DrainOutput(std::string* sink) {
    char buffer[16384];
    while (m_outputFd.Valid()) {
        const ssize_t got = ::read(m_outputFd.Get(), buffer, sizeof buffer);
        if (got > 0) {
            if (sink != nullptr) {
                sink->append(buffer, static_cast<std::size_t>(got));
            }
            continue;
        }
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return;
        }
        m_outputFd.Reset();  // end of output, or a pipe that cannot be read
    }
}

void ChildProcess::CloseOutput() {
    m_outputFd.Reset();
}

}  // namespace vellumar::modProcess
