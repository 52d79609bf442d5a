#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "process/ProcessLauncher.h"
#include "process/modProcess.h"

namespace vellumar::cli {

// What the trial start of the converter found.
struct ConverterCheck {
    enum class Outcome {
        Starts,   // it ran and ended with 0, or still ran when the wait ended
        Fails,    // it could not be started, or ended with an error
        Stopped,  // a stop signal came while waiting
    };
    Outcome outcome = Outcome::Starts;
    std::string reason;  // with Fails: why, for one line on stderr
};

// Before any file is converted, starts `converter` once with "--version" and
// waits for it, so that a converter that cannot run at all (missing, not
// executable, on a file system mounted noexec, or a launcher whose program is
// not installed) is reported once instead of once per file. A converter
// still running after `limit` is ended and counts as one that starts (a slow
// machine is no reason to refuse the run). `stopFd` and `stopRequested` work
// as for JobRunner::Run.
ConverterCheck CheckConverter(const modProcess::CommandLine& converter,
                              modProcess::IProcessLauncher& launcher, int stopFd,
                              const std::function<bool()>& stopRequested,
                              std::chrono::milliseconds limit = std::chrono::seconds(30));

}  // namespace vellumar::cli
