#pragma once

#include "process/ProcessLauncher.h"

namespace vellumar::modProcess {

// The real launcher: a child cloned as posix_spawn makes one (sharing our
// memory, this thread waiting until it has exec'd), so that the parent-death
// signal can be set in it; execve with an argv vector (a program name without
// '/' is looked up in PATH), default signal handling and an empty signal mask
// in the child, every descriptor above stderr closed by the exec, and a pidfd
// to watch the child. A command with limits gets a process group of its own
// and its resource limits, set in the child just before the exec. A failed exec is reported as its
// errno, as a failed start. There are no windows here, so the style is accepted and unused.
class PosixProcessLauncher final : public IProcessLauncher {
  public:
    LaunchResult Launch(const CommandLine& command, int windowStyle) override;
};

}  // namespace vellumar::modProcess
