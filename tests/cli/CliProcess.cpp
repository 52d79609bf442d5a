/*
 * Runs a program in a forked child and collects how it ended. The child's stdin comes from
 * /dev/null, and its stdout and stderr go to files in a temporary folder owned by the object. The
 * constructor starts the child. Wait reaps it and reads both files back. The destructor kills and
 * reaps a child that was never waited for.
 */
#include "tests/cli/CliProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace vellumar::test {

CliProcess::CliProcess(const std::string& program, const std::vector<std::string>& arguments,
                       const std::map<std::string, std::string>& environment,
                       const std::string& workFolder) {
    const std::string out = m_files / "stdout";
    const std::string err = m_files / "stderr";
    // argv points into argvText, so argvText must stay alive until execv; the forked child gets
    // its own copy of both.
    std::vector<std::string> argvText{program};
    argvText.insert(argvText.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& text : argvText) {
        argv.push_back(text.data());
    }
    argv.push_back(nullptr);
    m_pid = ::fork();
    if (m_pid == 0) {
        const int in = ::open("/dev/null", O_RDONLY);
        const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // Any failure to redirect or to change folder ends the child with 126 before exec, and a
        // failed exec ends it with 127. The parent therefore always sees an ordinary exit with a
        // telling code.
        if (in < 0 || o < 0 || e < 0 || ::dup2(in, 0) < 0 || ::dup2(o, 1) < 0 || ::dup2(e, 2) < 0 ||
            ::chdir(workFolder.c_str()) != 0) {
            ::_exit(126);
        }
        // The test program may block signals; the child starts clean.
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        // Entries are added to the inherited environment or replace it; nothing inherited is
        // removed.
        for (const auto& [name, value] : environment) {
            ::setenv(name.c_str(), value.c_str(), 1);
        }
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
}

CliProcess::~CliProcess() {
    // A test that ends without waiting leaves no child behind: the child is killed here and then
    // reaped through Wait.
    if (!m_waited && m_pid > 0) {
        ::kill(m_pid, SIGKILL);
        Wait();
    }
}

CliOutcome CliProcess::Wait() {
    CliOutcome outcome;
    int status = 0;
    // waitpid is retried whenever a signal interrupts it.
    while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
    }
    m_waited = true;
    outcome.exited = WIFEXITED(status);
    // status is the exit code only for a normal exit. A child ended by a signal gets status -1 and
    // that signal's number.
    outcome.status = outcome.exited ? WEXITSTATUS(status) : -1;
    outcome.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    outcome.out = ReadFile(m_files / "stdout");
    outcome.err = ReadFile(m_files / "stderr");
    return outcome;
}

CliOutcome RunCliProgram(const std::string& program, const std::vector<std::string>& arguments,
                         const std::map<std::string, std::string>& environment,
                         const std::string& workFolder) {
    CliProcess process(program, arguments, environment, workFolder);
    return process.Wait();
}

}  // namespace vellumar::test
