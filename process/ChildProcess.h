#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "base/UniqueFd.h"

namespace vellumar::modProcess {

// A started child process and the descriptors that watch it: a pidfd that
// becomes readable when the child ends (-1 when the kernel gave none) and the
// read end of the pipe that carries its stdout and stderr (-1 once closed, or
// when they went to a file of the caller's).
// Owns all of them: the descriptors close, and a child not yet reaped is
// waited for, when the object goes away, so no zombie and no descriptor is
// ever left behind. A child that `leadsGroup` is the leader of a process group
// of its own, which Signal reaches as a whole.
class ChildProcess final {
  public:
    ChildProcess(pid_t pid, int exitFd, int outputFd, bool leadsGroup = false);
    ~ChildProcess();
    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&& other) = delete;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t Pid() const { return m_pid; }
    int ExitFd() const { return m_exitFd.Get(); }
    int OutputFd() const { return m_outputFd.Get(); }

    // True once the child has ended (reaped or not). Without a pidfd only a
    // reaped child counts as ended. Never blocks.
    bool HasEnded() const;

    // Reaps the child when it has ended and returns its exit code (128 + signal
    // for a signal's end); nullopt while it still runs. Never blocks; once
    // reaped, returns the same code again.
    std::optional<std::int32_t> TryReap();

    // The processor time the child used (its threads, and the children it
    // waited for), known once it is reaped; zero before.
    std::chrono::microseconds CpuTime() const { return m_cpuTime; }

    // Sends `signal` to the child, and to its whole process group when it
    // leads one; nothing once the child is reaped, as its number may be
    // another's by then.
    void Signal(int signal) const;

    // Reads whatever output is waiting, without blocking, appending it to
    // `sink` (or dropping it when null). Closes the pipe at its end. When
    // appending throws, the bytes read so far are lost and the error passes on.
    void DrainOutput(std::string* sink);

    // Closes the output pipe, dropping anything still unread.
    void CloseOutput();

  private:
    void Release();

    pid_t m_pid;
    UniqueFd m_exitFd;
    UniqueFd m_outputFd;
    bool m_leadsGroup;
    bool m_reaped = false;
    std::int32_t m_exitCode = 0;
    std::chrono::microseconds m_cpuTime{0};
};

}  // namespace vellumar::modProcess
