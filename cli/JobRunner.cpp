/*
 * Runs the conversion jobs, keeping at most the chosen number of converters alive at once. Jobs
 * that carry a refusal are finished as failed before anything starts. Jobs that write the same
 * output key wait in one queue each, in their order, and only the queue's front may start. Run
 * loops through four steps: start what it can, poll the stop, exit and output descriptors, collect
 * ended children, and tick the listener. On a stop, StopAll ends and reaps every child. Finish is
 * the single place that records a status, counts it, frees the next job of its queue and tells the
 * listener.
 */
#include "cli/JobRunner.h"

#include <poll.h>
#include <signal.h>
#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <list>
#include <map>
#include <memory>
#include <thread>
#include <utility>

#include "base/RuntimeError.h"
#include "convert/ConversionLimits.h"
#include "convert/ConversionRules.h"
#include "convert/PendingResult.h"

namespace vellumar::cli {

namespace {

using Clock = std::chrono::steady_clock;

// The converter's output is kept only as far as its last lines matter.
constexpr std::size_t kOutputKept = std::size_t{16} * 1024;
// Trimming waits until the output passes 64 KiB and then keeps the last 16 KiB, so the erase runs
// rarely. For example, 70000 bytes lose their first 53616.
constexpr std::size_t kOutputTrimAt = std::size_t{64} * 1024;
// How often a child without a pidfd is looked at.
constexpr std::chrono::milliseconds kStatusPoll{50};

void TrimOutput(std::string& output) {
    if (output.size() > kOutputTrimAt) {
        output.erase(0, output.size() - kOutputKept);
    }
}

// The system is out of processes or descriptors for the moment.
bool IsTemporaryShortage(int error) {
    // A launch failing with one of these is retried later, but only while another converter runs
    // (see Start).
    return error == EAGAIN || error == EMFILE || error == ENFILE || error == ENOMEM;
}

int MillisecondsUntil(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    // A passed deadline gives 0, never a negative value, which poll would take as waiting forever.
    return left.count() < 0 ? 0 : int(left.count());
}

}  // namespace

// One running converter and what is needed to judge its result once it is reaped.
struct JobRunner::Active {
    std::size_t job;
    modProcess::ChildProcess child;
    Clock::time_point start;
    std::unique_ptr<PendingResult> result;
    // A copy of the launch's limits, so the reason a limit ended it can be worked out at reap
    // time.
    modProcess::ProcessLimits limits;
    std::string output{};
    // Set once SIGKILL was sent for the deadline. After that the deadline no longer shortens the
    // poll timeout, and LimitThatEnded is told of it.
    bool deadlinePassed = false;
    // Our converter names the hand-off first; calibre's talk may push it out
    // of the kept output.
    bool handedOn = false;

    // True while a deadline lies ahead, at Deadline().
    bool AwaitsDeadline() const { return limits.deadline.count() > 0 && !deadlinePassed; }
    Clock::time_point Deadline() const { return start + limits.deadline; }
};

JobRunner::JobRunner(std::vector<Job> jobs, modProcess::CommandLine converter, int parallel,
                     modProcess::IProcessLauncher& launcher)
    : m_jobs(std::move(jobs)),
      m_results(m_jobs.size()),
      m_converter(std::move(converter)),
      m_parallel(parallel < 1 ? 1 : std::size_t(parallel)),
      m_launcher(launcher) {
    // Every result names its source and output from the start, also for jobs that never run.
    for (std::size_t i = 0; i < m_jobs.size(); ++i) {
        m_results[i].source = m_jobs[i].source;
        m_results[i].output = m_jobs[i].output;
    }
}

JobRunner::~JobRunner() = default;

std::vector<std::size_t> JobRunner::RunningJobs() const {
    std::vector<std::size_t> running;
    for (const auto& active : m_active) {
        running.push_back(active->job);
    }
    return running;
}

bool JobRunner::Run(IJobListener& listener, int stopFd, const std::function<bool()>& stopRequested,
                    std::chrono::milliseconds tick) {
    // Jobs that write one file line up behind each other in their order.
    std::map<std::string, std::list<std::size_t>> queues;
    // Refused jobs keep an empty key, so Finish leaves the queues alone for them.
    m_outputKeys.assign(m_jobs.size(), {});
    std::list<std::size_t> pending;
    for (std::size_t i = 0; i < m_jobs.size(); ++i) {
        if (!m_jobs[i].refusal.empty()) {
            Finish(i, BookStatus::Failed, m_jobs[i].refusal, listener);
            continue;
        }
        m_outputKeys[i] = ConversionRules::OutputKey(m_jobs[i].output);
        // For example, if jobs 2 and 5 share a key, job 5 waits until Finish of job 2 pops it from
        // the front.
        queues[m_outputKeys[i]].push_back(i);
        pending.push_back(i);
    }
    m_queues = std::move(queues);

    Clock::time_point nextTick = Clock::now() + tick;
    while (m_finished < m_jobs.size()) {
        bool shortage = false;
        // The pending list is walked in order. Jobs not at their queue's front are skipped, and
        // the walk stops when all slots are taken.
        for (auto it = pending.begin(); it != pending.end() && m_active.size() < m_parallel;) {
            if (!CanStart(*it)) {
                ++it;
                continue;
            }
            if (!Start(*it, listener)) {
                // Out of processes or descriptors: no further start is tried this round, and the
                // poll timeout drops to 50 ms to try again soon.
                shortage = true;
                break;
            }
            it = pending.erase(it);
        }
        // Start can finish jobs without launching anything, so every job may already be done here.
        if (m_finished == m_jobs.size()) {
            break;
        }

        std::vector<pollfd> fds;
        if (stopFd >= 0) {
            fds.push_back({stopFd, POLLIN, 0});
        }
        bool blindChild = false;
        for (const auto& active : m_active) {
            if (active->child.ExitFd() >= 0) {
                fds.push_back({active->child.ExitFd(), POLLIN, 0});
            } else {
                blindChild = true;
            }
            if (active->child.OutputFd() >= 0) {
                fds.push_back({active->child.OutputFd(), POLLIN, 0});
            }
        }
        // The wait is the shortest of these: until the next tick, until any converter's deadline,
        // and 50 ms when a child has no exit descriptor or a launch hit a shortage.
        int timeout = MillisecondsUntil(nextTick);
        for (const auto& active : m_active) {
            if (active->AwaitsDeadline()) {
                timeout = std::min(timeout, MillisecondsUntil(active->Deadline()));
            }
        }
        if (blindChild || shortage) {
            timeout = std::min(timeout, int(kStatusPoll.count()));
        }
        const int ready = ::poll(fds.data(), fds.size(), timeout);
        // After a poll error other than EINTR, the loop sleeps 50 ms instead of spinning at once.
        if (ready < 0 && errno != EINTR) {
            std::this_thread::sleep_for(kStatusPoll);
        }
        if (stopFd >= 0 && ready > 0 && (fds[0].revents & POLLIN) != 0 && stopRequested &&
            stopRequested()) {
            StopAll(listener);
            // Unstarted jobs get the not-started reason but no Finish. So m_finished stays below
            // the job count, and Run answers false.
            for (std::size_t job : pending) {
                LeaveUnstarted(job);
            }
            return false;
        }
        Collect(listener);
        if (Clock::now() >= nextTick) {
            listener.Tick();
            nextTick = Clock::now() + tick;
        }
    }
    return true;
}

void JobRunner::Abandon(IJobListener& listener) {
    for (std::size_t i = 0; i < m_jobs.size(); ++i) {
        if (!m_jobs[i].refusal.empty()) {
            Finish(i, BookStatus::Failed, m_jobs[i].refusal, listener);
        } else {
            LeaveUnstarted(i);
        }
    }
}

bool JobRunner::CanStart(std::size_t job) const {
    const auto found = m_queues.find(m_outputKeys[job]);
    return found != m_queues.end() && !found->second.empty() && found->second.front() == job;
}

bool JobRunner::Start(std::size_t job, IJobListener& listener) {
    const Job& item = m_jobs[job];
    // An earlier job of this run already made this output: this one fails, naming that job's
    // source, and the result is left as it is. Returning true lets the start loop go on.
    if (const auto made = m_made.find(m_outputKeys[job]); made != m_made.end()) {
        Finish(job, BookStatus::Failed,
               ConversionRules::SameNameReason(m_jobs[made->second].source), listener);
        return true;
    }
    // The converter writes beside the result; an earlier result stays until
    // the new one is complete.
    std::unique_ptr<PendingResult> result;
    try {
        result = std::make_unique<PendingResult>(item.output);
    } catch (const RuntimeError& error) {
        Finish(
            job, BookStatus::Failed,
            "the result cannot be written in its folder (" + std::string(error.Description()) + ")",
            listener);
        return true;
    }
    const Clock::time_point start = Clock::now();
    modProcess::CommandLine command = m_converter;
    // The converter writes to the temporary path; the output's own name is taken only by Commit.
    command.arguments = {item.source, result->TempPath()};
    // A converter never outlives this program, also when it is killed.
    command.endWithParent = true;
    command.limits = ConversionLimits::ForBook(item.source);
    modProcess::LaunchResult launched = m_launcher.Launch(command, 0);
    if (!launched.child) {
        // With no converter running, none will end to free resources, so the job fails at once
        // instead.
        if (IsTemporaryShortage(launched.error) && !m_active.empty()) {
            return false;  // tried again once a running converter has ended
        }
        Finish(job, BookStatus::Failed,
               "the converter could not be started (" + std::string(std::strerror(launched.error)) +
                   ")",
               listener);
        return true;
    }
    // The start time was taken before the launch, so the measured time includes starting.
    m_active.push_back(std::make_unique<Active>(
        Active{job, std::move(*launched.child), start, std::move(result), command.limits}));
    m_results[job].status = BookStatus::Converting;
    listener.Started(job);
    return true;
}

void JobRunner::Collect(IJobListener& listener) {
    for (auto it = m_active.begin(); it != m_active.end();) {
        Active& active = **it;
        active.child.DrainOutput(&active.output);
        // Once the hand-off is seen, it stays known even after TrimOutput drops those lines.
        active.handedOn = active.handedOn || ConverterOf(active.output) == BookConverter::Calibre;
        TrimOutput(active.output);
        const std::optional<std::int32_t> code = active.child.TryReap();
        if (!code) {
            // After a deadline kill, the child is left to a later round, which reaps it and
            // reports the limit.
            if (active.AwaitsDeadline() && Clock::now() >= active.Deadline()) {
                // It and whatever it started; reaped on a later round.
                active.child.Signal(SIGKILL);
                active.deadlinePassed = true;
            }
            ++it;
            continue;
        }
        active.child.DrainOutput(&active.output);
        active.child.CloseOutput();
        active.output = active.result->InFinalName(std::move(active.output));
        const std::size_t job = active.job;
        m_results[job].time = Clock::now() - active.start;
        m_results[job].converter =
            active.handedOn ? BookConverter::Calibre : ConverterOf(active.output);
        // The first non-empty reason wins: an exceeded limit, then a failure read from the exit
        // code, the result's content and the output, then a failed Commit. An empty reason means
        // converted, and the key goes into m_made.
        std::string reason = ConversionLimits::Reason(
            active.limits, modProcess::LimitThatEnded(active.limits, *code, active.deadlinePassed,
                                                      active.child.CpuTime()));
        if (reason.empty()) {
            reason =
                ConversionRules::FailureReason(*code, active.result->HasContent(), active.output);
        }
        if (reason.empty()) {
            reason = active.result->Commit();
        }
        if (reason.empty()) {
            m_made.emplace(m_outputKeys[job], job);
        }
        // The output is kept in m_converterOutput only for the Finish call, where the listener may
        // read it.
        m_converterOutput = std::move(active.output);
        it = m_active.erase(it);
        Finish(job, reason.empty() ? BookStatus::Converted : BookStatus::Failed, reason, listener);
        // Thousands of files would otherwise keep all their converters' talk.
        std::string().swap(m_converterOutput);
    }
}

// Sends SIGTERM to every child, then polls their exit descriptors until all have ended or
// m_stopGrace has passed. It then sends SIGKILL to any child still running and reaps each one.
void JobRunner::StopAll(IJobListener& listener) {
    for (const auto& active : m_active) {
        active->child.Signal(SIGTERM);
    }
    const Clock::time_point deadline = Clock::now() + m_stopGrace;
    for (;;) {
        std::vector<pollfd> fds;
        bool blind = false;
        bool running = false;
        for (const auto& active : m_active) {
            // Output is read and thrown away while waiting.
            active->child.DrainOutput(nullptr);
            if (active->child.HasEnded()) {
                continue;
            }
            running = true;
            if (active->child.ExitFd() >= 0) {
                fds.push_back({active->child.ExitFd(), POLLIN, 0});
            } else {
                blind = true;
            }
        }
        if (!running || Clock::now() >= deadline) {
            break;
        }
        int timeout = MillisecondsUntil(deadline);
        if (blind) {
            timeout = std::min(timeout, int(kStatusPoll.count()));
        }
        ::poll(fds.data(), fds.size(), timeout);
    }
    for (const auto& active : m_active) {
        if (!active->child.HasEnded()) {
            active->child.Signal(SIGKILL);
        }
    }
    // Every child is reaped here, so none outlives the run. A converter that
    // had finished its file has its result put in place; a half-written one
    // is removed, and the earlier result of its name stays.
    while (!m_active.empty()) {
        // The entry is taken out of m_active before it is erased, so it stays valid while it is
        // reaped.
        std::unique_ptr<Active> active = std::move(m_active.front());
        m_active.erase(m_active.begin());
        std::optional<std::int32_t> code;
        while (!(code = active->child.TryReap())) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        active->child.CloseOutput();
        const std::size_t job = active->job;
        m_results[job].time = Clock::now() - active->start;
        // A converter that ended with 0, wrote content and committed counts as converted even
        // though the run was stopped.
        if (*code == 0 && active->result->HasContent() && active->result->Commit().empty()) {
            Finish(job, BookStatus::Converted, {}, listener);
            continue;
        }
        active->result->Discard();
        Finish(job, BookStatus::Stopped, "interrupted while converting", listener);
    }
}

void JobRunner::LeaveUnstarted(std::size_t job) {
    // Still waiting, and said so: the listener hears of no such job, so that a
    // stop is reported once for all of them rather than once per book.
    m_results[job].reason = std::string(kNotStartedReason);
}

void JobRunner::Finish(std::size_t job, BookStatus status, std::string reason,
                       IJobListener& listener) {
    m_results[job].status = status;
    m_results[job].reason = std::move(reason);
    // Run ends once this count reaches the number of jobs.
    ++m_finished;
    // The keys are empty when Abandon runs before any Run, and for refused jobs.
    if (!m_outputKeys.empty() && !m_outputKeys[job].empty()) {
        auto found = m_queues.find(m_outputKeys[job]);
        // Popping the front lets the next job writing the same output pass CanStart.
        if (found != m_queues.end() && !found->second.empty() && found->second.front() == job) {
            found->second.pop_front();
        }
    }
    listener.Finished(job);
}

}  // namespace vellumar::cli
