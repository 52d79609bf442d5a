#pragma once

#include <optional>

#include "process/ChildProcess.h"
#include "process/modProcess.h"

namespace vellumar::modProcess {

// What a start gave: the running child, or the errno value of the failure.
struct LaunchResult {
    std::optional<ChildProcess> child;
    int error = 0;
};

// Starts one process for RunAndWait. The child must get stdin from /dev/null,
// stdout and stderr on `command.outputFd` or, when that is -1, on the write end
// of a pipe whose read end the result's ChildProcess holds, and no other
// descriptor of ours; with `command.endWithParent` it must end with the thread
// that started it; with `command.limits` it must lead a process group of its
// own and start the program under those processor and address-space limits.
// `windowStyle` is the effective style (0 to 6); a platform without windows
// may ignore it.
class IProcessLauncher {
  public:
    virtual ~IProcessLauncher() = default;
    virtual LaunchResult Launch(const CommandLine& command, int windowStyle) = 0;
};

}  // namespace vellumar::modProcess
