/*
 * Runs `program` as a forked child whose stderr is the write end of a close-on-exec pipe. The
 * parent relays every byte from the pipe to its own stderr and keeps the last non-empty line. It
 * then waits for the child and turns its status into an exit code. Failures of pipe2 or fork come
 * back as a Failure, and failures of exec come back as exit code 127 with a line saying why.
 */
#include "converter/CalibreHandOff.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vellumar::converter {

namespace {

// Longer lines are cut to this many characters, so a child that writes without line breaks cannot
// make `line` grow without bound.
constexpr std::size_t kMaxLine = 4096;

// Retries only when a signal interrupts the write. On any other error, or a write of zero bytes,
// the rest of the data is silently dropped.
void WriteAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

}  // namespace

Result<CalibreOutcome> RunCalibre(const std::string& program, char** argv) {
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0) {
        return Failure{std::strerror(errno)};
    }
    // Taken before fork so the child can tell whether the parent died before PR_SET_PDEATHSIG took
    // effect, since getppid would then differ.
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0) {
        const int error = errno;
        ::close(pipe[0]);
        ::close(pipe[1]);
        return Failure{std::strerror(error)};
    }
    if (pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) {
            ::_exit(127);  // we ended before the line above took effect
        }
        ::dup2(pipe[1], STDERR_FILENO);
        argv[0] = const_cast<char*>(program.c_str());
        ::execv(program.c_str(), argv);
        const std::string why =
            std::string("cannot start ") + program + ": " + std::strerror(errno) + "\n";
        WriteAll(STDERR_FILENO, why.data(), why.size());
        ::_exit(127);
    }
    ::close(pipe[1]);

    CalibreOutcome outcome;
    std::string line;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(pipe[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        WriteAll(STDERR_FILENO, buffer, static_cast<std::size_t>(n));
        // '\r' also ends a line, so a line rewritten in place counts once per rewrite. For
        // example, "a\r\nb" leaves lastLine as "b".
        for (ssize_t i = 0; i < n; ++i) {
            const char c = buffer[i];
            if (c == '\n' || c == '\r') {
                if (!line.empty()) {
                    outcome.lastLine = line;
                }
                line.clear();
            } else if (line.size() < kMaxLine) {
                line += c;
            }
        }
    }
    // A final line without a line break still counts.
    if (!line.empty()) {
        outcome.lastLine = line;
    }
    ::close(pipe[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // For example, a child killed by SIGKILL (9) gives 137.
    outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return outcome;
}

}  // namespace vellumar::converter
