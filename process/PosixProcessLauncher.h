#pragma once

#include "process/ProcessLauncher.h"

namespace vellumar::modProcess {

// The real launcher: posix_spawn with an argv vector (posix_spawnp for a
// program name without '/'), default signal handling and an empty signal mask
// in the child, every descriptor above stderr closed in the child, and a pidfd
// to watch it. There are no windows here, so the style is accepted and unused.
class PosixProcessLauncher final : public IProcessLauncher {
  public:
    LaunchResult Launch(const CommandLine& command, int windowStyle) override;
};

}  // namespace vellumar::modProcess
