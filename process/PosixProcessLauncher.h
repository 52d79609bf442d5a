#pragma once

#include "process/ProcessLauncher.h"

namespace vellumar::modProcess {

// The real launcher: fork and execve with an argv vector (a program name
// without '/' is looked up in PATH), default signal handling and an empty
// signal mask in the child, every descriptor above stderr closed by the exec,
// the parent-death signal when asked for, and a pidfd to watch the child. A
// failed exec is reported as its errno, as a failed start. There are no
// windows here, so the style is accepted and unused.
class PosixProcessLauncher final : public IProcessLauncher {
  public:
    LaunchResult Launch(const CommandLine& command, int windowStyle) override;
};

}  // namespace vellumar::modProcess
