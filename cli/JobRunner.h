#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "convert/BookResult.h"
#include "process/ChildProcess.h"
#include "process/ProcessLauncher.h"

namespace vellumar::cli {

// Why a job that a stop left out never started.
inline constexpr std::string_view kNotStartedReason = "not started: the run was interrupted";

// One file to convert. A job that carries a `refusal` is never started: it
// fails with that reason (a missing source, a result that would replace it).
struct Job {
    std::string source;
    std::string output;
    std::string refusal;
};

// Told about the run as it goes; all calls come from Run's own thread.
class IJobListener {
  public:
    virtual ~IJobListener() = default;
    virtual void Started(std::size_t job) = 0;
    virtual void Finished(std::size_t job) = 0;
    // Called about every tick while converters run.
    virtual void Tick() = 0;
};

// Runs the converter once per job, up to `parallel` of them at once, each as
// its own process with the source and a temporary name beside the output as
// its two arguments (PendingResult); only a complete result replaces an old
// file of the output's name. Jobs start in their order; a job whose output
// names the same file as an earlier job's waits until that one has ended, and
// when that one made its result, the later job fails naming it: a run never
// replaces its own results. Converters end with this program, however it ends.
// Each runs within the limits ConversionLimits gives its book: one still
// running at its deadline is killed with what it started, and its job fails
// with "took longer than N s", as does one that used up its processor time.
class JobRunner final {
  public:
    // `converter` names the program and its environment; each job adds its
    // source and output as the arguments.
    JobRunner(std::vector<Job> jobs, modProcess::CommandLine converter, int parallel,
              modProcess::IProcessLauncher& launcher);
    ~JobRunner();
    JobRunner(const JobRunner&) = delete;
    JobRunner& operator=(const JobRunner&) = delete;

    // Runs every job. While it waits it watches `stopFd` (when >= 0): when that
    // becomes readable it asks `stopRequested`, and when that answers true the
    // running converters are asked to end (SIGTERM), killed after
    // `stopGrace`, the jobs that were running are marked stopped, and the
    // jobs not started stay waiting with kNotStartedReason (the listener
    // hears nothing of them). Returns false when stopped that way.
    bool Run(IJobListener& listener, int stopFd = -1,
             const std::function<bool()>& stopRequested = {},
             std::chrono::milliseconds tick = std::chrono::milliseconds(250));

    // Starts no job (a stop that came before the run began): each stays
    // waiting with kNotStartedReason, and refused jobs still fail with their
    // reason.
    void Abandon(IJobListener& listener);

    void SetStopGrace(std::chrono::milliseconds grace) { m_stopGrace = grace; }

    const std::vector<Job>& Jobs() const { return m_jobs; }
    // Each job's result, with its source and output, in the jobs' order.
    const std::vector<BookResult>& Results() const { return m_results; }
    // What the converter of the job being finished printed (the last part);
    // there only while the listener's Finished for that job runs.
    const std::string& ConverterOutput() const { return m_converterOutput; }
    // The jobs whose converters run now, in their order.
    std::vector<std::size_t> RunningJobs() const;
    std::size_t FinishedCount() const { return m_finished; }

  private:
    struct Active;

    bool CanStart(std::size_t job) const;
    // Starts the job; false when the system is out of processes or
    // descriptors for now and the job should be tried again later.
    bool Start(std::size_t job, IJobListener& listener);
    void Finish(std::size_t job, BookStatus status, std::string reason, IJobListener& listener);
    void LeaveUnstarted(std::size_t job);
    void Collect(IJobListener& listener);
    void StopAll(IJobListener& listener);

    std::vector<Job> m_jobs;
    std::vector<BookResult> m_results;
    std::string m_converterOutput;
    std::vector<std::string> m_outputKeys;
    modProcess::CommandLine m_converter;
    std::size_t m_parallel;
    modProcess::IProcessLauncher& m_launcher;
    std::vector<std::unique_ptr<Active>> m_active;
    std::map<std::string, std::list<std::size_t>> m_queues;
    // The results made so far (by output key), and the job that made each.
    std::map<std::string, std::size_t> m_made;
    std::size_t m_finished = 0;
    std::chrono::milliseconds m_stopGrace{3000};
};

}  // namespace vellumar::cli
