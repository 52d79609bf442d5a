#pragma once

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

#include "tests/support/TempDir.h"

namespace vellumar::test {

// How a command-line run ended and what it printed.
struct CliOutcome {
    bool exited = false;
    int status = -1;  // the exit status when it exited
    int signal = 0;   // the signal that ended it otherwise
    std::string out;
    std::string err;
};

// One run of a program in its own process: `environment` entries are set on
// top of ours, stdin is /dev/null, stdout and stderr go to files (so they are
// not terminals) that are read back when it ends.
class CliProcess final {
  public:
    CliProcess(const std::string& program, const std::vector<std::string>& arguments,
               const std::map<std::string, std::string>& environment,
               const std::string& workFolder);
    ~CliProcess();
    CliProcess(const CliProcess&) = delete;
    CliProcess& operator=(const CliProcess&) = delete;

    pid_t Pid() const { return m_pid; }
    CliOutcome Wait();

  private:
    TempDir m_files{"vellumar-cli-output"};
    pid_t m_pid = -1;
    bool m_waited = false;
};

// Runs the program to its end.
CliOutcome RunCliProgram(const std::string& program, const std::vector<std::string>& arguments,
                         const std::map<std::string, std::string>& environment,
                         const std::string& workFolder);

}  // namespace vellumar::test
