#include "cli/CliProgram.h"

#include <signal.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

#include "base/EventPump.h"
#include "base/Guard.h"
#include "base/RuntimeError.h"
#include "base/UniqueFd.h"
#include "cli/CliOptions.h"
#include "cli/JobRunner.h"
#include "cli/JsonSummary.h"
#include "cli/ProgressReport.h"
#include "cli/RunFolder.h"
#include "convert/ConversionRules.h"
#include "convert/TempFolder.h"
#include "filelist/AddFolder.h"
#include "filelist/FolderFiles.h"
#include "files/Main.h"
#include "process/PosixProcessLauncher.h"
#include "settings/SettingKeys.h"

namespace vellumar::cli {

namespace {

constexpr std::string_view kFolderMissing = "Folder does not exist. Please select another folder.";

// Message boxes of the shared code become lines on stderr.
class StderrMessageBox final : public IMessageBox {
  public:
    explicit StderrMessageBox(std::string program) : m_program(std::move(program)) {}
    MessageResult Show(const MessageRequest& request) override {
        std::string text = request.text;
        for (char& c : text) {
            if (c == '\r') {
                c = ' ';
            }
        }
        std::fprintf(stderr, "%s: %s%s%s\n", m_program.c_str(),
                     request.title.empty() ? "" : request.title.c_str(),
                     request.title.empty() ? "" : ": ", text.c_str());
        return request.buttons == MessageButtons::YesNo ? MessageResult::No : MessageResult::Ok;
    }

  private:
    std::string m_program;
};

std::string Absolute(const std::string& path) {
    if (path.starts_with('/')) {
        return path;
    }
    std::error_code error;
    const std::string here = std::filesystem::current_path(error).string();
    return error ? path : Main::JoinPath(here, path);
}

// Where the results go: beside each source, or into `folder`.
struct Destination {
    bool beside = false;
    std::string folder;
    std::string error;  // set when the run cannot go on
};

Destination ChooseDestination(const CliOptions& options, ISettingsStore* store) {
    Destination destination;
    if (options.output == OutputMode::Beside) {
        destination.beside = true;
        return destination;
    }
    if (options.output == OutputMode::Folder) {
        destination.folder = Absolute(options.outputFolder);
    } else {
        // The window's choice, read as the window restores it.
        try {
            // Without a store, everything reads as never written.
            if (store != nullptr && settings::ReadBoolean(*store, settings::Key::Option2)) {
                destination.beside = true;
                return destination;
            }
            if (store != nullptr && !settings::ReadBoolean(*store, settings::Key::Option1)) {
                destination.error =
                    "no output location is chosen in Vellumar: use -o DIR or --beside";
                return destination;
            }
            if (store != nullptr) {
                destination.folder = settings::Read(*store, settings::Key::Text1);
            }
        } catch (const RuntimeError& error) {
            destination.error = "the stored output location cannot be read (" +
                                std::string(error.Description()) + "): use -o DIR or --beside";
            return destination;
        }
        if (destination.folder.empty()) {
            destination.error = "no output folder is stored yet: use -o DIR or --beside";
            return destination;
        }
    }
    if (!Main::IsFolder(destination.folder)) {
        destination.error = std::string(kFolderMissing);
    }
    return destination;
}

// The jobs for the paths: files as they are, folders walked for the extension.
std::vector<Job> GatherJobs(const CliOptions& options, const Destination& destination,
                            IMessageBox& box) {
    PollEventPump pump;
    std::vector<Job> jobs;
    for (const std::string& operand : options.paths) {
        const std::string path = Absolute(operand);
        std::vector<std::string> files;
        std::string refusal;
        if (Main::IsFolder(path)) {
            files = AddFolder::FilesBelow(path, "*." + options.extension, pump, box);
        } else if (AddFolder::IsExistingFile(path)) {
            files.push_back(path);
        } else {
            struct stat info {};
            refusal = ::lstat(path.c_str(), &info) == 0 ? "not a readable file or folder"
                                                        : "no such file or folder";
            files.push_back(path);
        }
        for (const std::string& file : files) {
            Job job{file,
                    destination.beside ? ConversionRules::OutputPathBeside(file)
                                       : ConversionRules::OutputPathIn(destination.folder, file),
                    refusal};
            if (job.refusal.empty() &&
                ConversionRules::WouldReplaceSource(job.source, job.output)) {
                job.refusal = "skipped, because the result would replace the file itself";
            }
            jobs.push_back(std::move(job));
        }
    }
    return jobs;
}

// SIGINT, SIGTERM and SIGHUP, received through a descriptor while a run
// has something to clean up.
class StopSignals final {
  public:
    StopSignals() {
        sigemptyset(&m_set);
        for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
            sigaddset(&m_set, signal);
        }
        ::sigprocmask(SIG_BLOCK, &m_set, &m_old);
        m_fd.Reset(::signalfd(-1, &m_set, SFD_CLOEXEC | SFD_NONBLOCK));
    }
    ~StopSignals() {
        m_fd.Reset();
        ::sigprocmask(SIG_SETMASK, &m_old, nullptr);
    }
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    int Fd() const { return m_fd.Get(); }

    // True once a stop signal has arrived; remembers which.
    bool Arrived() {
        signalfd_siginfo info{};
        while (m_fd.Valid() && ::read(m_fd.Get(), &info, sizeof info) == ssize_t(sizeof info)) {
            if (m_signal == 0) {
                m_signal = int(info.ssi_signo);
            }
        }
        if (!m_fd.Valid() && m_signal == 0) {
            // Without a descriptor, look at what is pending.
            sigset_t pending;
            ::sigpending(&pending);
            for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
                if (sigismember(&pending, signal) == 1) {
                    m_signal = signal;
                    break;
                }
            }
        }
        return m_signal != 0;
    }
    int Signal() const { return m_signal; }

  private:
    sigset_t m_set{};
    sigset_t m_old{};
    UniqueFd m_fd;
    int m_signal = 0;
};

void PrintFailures(const std::string& program, const std::vector<Job>& jobs,
                   const std::vector<JobResult>& results) {
    std::size_t failed = 0;
    for (const JobResult& result : results) {
        failed += result.status != JobStatus::Converted ? 1 : 0;
    }
    if (failed == 0) {
        return;
    }
    std::fprintf(stderr, "%s: %zu of %zu %s could not be converted:\n", program.c_str(), failed,
                 jobs.size(), jobs.size() == 1 ? "file" : "files");
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        if (results[i].status != JobStatus::Converted) {
            std::fprintf(stderr, "  %s: %s\n", jobs[i].source.c_str(), results[i].reason.c_str());
        }
    }
}

}  // namespace

int RunCli(const std::vector<std::string>& arguments, const CliEnvironment& environment) {
    const std::string& program = environment.programName;
    const ParseResult parsed = ParseArguments(arguments);
    if (!parsed.options) {
        std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", program.c_str(),
                     parsed.error.c_str(), program.c_str());
        return kExitUsage;
    }
    const CliOptions& options = *parsed.options;
    if (options.help) {
        std::fputs(HelpText(program).c_str(), stdout);
        return kExitConverted;
    }
    if (options.version) {
        std::fputs(VersionText(program).c_str(), stdout);
        return kExitConverted;
    }
    // The converters inherit the environment; that is how they learn the engine.
    ::setenv(kEngineVariable, options.engine.c_str(), 1);
    // A reader that went away must not stop the clean-up: writes then fail.
    ::signal(SIGPIPE, SIG_IGN);

    StderrMessageBox box(program);
    const Destination destination = ChooseDestination(options, environment.settings);
    std::vector<Job> jobs = GatherJobs(options, destination, box);
    if (jobs.empty()) {
        if (!options.quiet) {
            std::fprintf(stderr, "%s: No files added.\n", program.c_str());
        }
        if (options.json) {
            std::fputs(JsonSummary({}, {}, 0.0, false).c_str(), stdout);
        }
        return kExitConverted;
    }
    if (!destination.error.empty()) {
        std::fprintf(stderr, "%s: %s\n", program.c_str(), destination.error.c_str());
        return kExitUsage;
    }

    const auto start = std::chrono::steady_clock::now();
    StopSignals signals;
    std::unique_ptr<RunFolder> runFolder;
    modProcess::CommandLine converter;
    try {
        runFolder = std::make_unique<RunFolder>(environment.tempFolder);
        converter.program = TempFolder::ConverterProgram(runFolder->Path());
        // The converters keep their own temporary files in the run folder
        // too, so that a stopped run leaves nothing behind.
        converter.environment = {"TEMP=" + runFolder->Path()};
    } catch (const RuntimeError& error) {
        for (Job& job : jobs) {
            if (job.refusal.empty()) {
                job.refusal = "the temporary folder cannot be used (" +
                              std::string(error.Description()) + ")";
            }
        }
    }

    PollEventPump pump;
    Guard guard(box, "in " + program + " ");
    std::unique_ptr<Deployment> deployment;
    if (runFolder) {
        // Everything of this run stays in its own folder; the current folder
        // is left as the caller had it.
        deployment = std::make_unique<Deployment>(
            environment.loader, Deployment::Place{.home = runFolder->Path(), .programFolder = {}});
        deployment->Deploy(guard, pump);
    }

    modProcess::PosixProcessLauncher launcher;
    const int parallel = options.jobs > 0 ? options.jobs : DefaultJobs();
    JobRunner runner(std::move(jobs), converter, parallel, launcher);
    std::FILE* stream = options.json ? stderr : stdout;
    const ReportStyle style = options.quiet                ? ReportStyle::Silent
                              : ::isatty(::fileno(stream)) ? ReportStyle::Bar
                                                           : ReportStyle::Lines;
    ProgressReport report(runner, stream, style);
    // A signal that came while deploying is seen before any converter starts.
    bool completed = false;
    if (signals.Arrived()) {
        runner.Abandon(report);
    } else {
        completed = runner.Run(report, signals.Fd(), [&] { return signals.Arrived(); });
    }
    report.Close();

    if (deployment) {
        deployment->Remove(guard, pump);
        deployment.reset();
    }
    runFolder.reset();

    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::size_t converted = 0;
    for (const JobResult& result : runner.Results()) {
        converted += result.status == JobStatus::Converted ? 1 : 0;
    }
    if (!options.quiet) {
        std::fprintf(stream, "%zu %s: %zu converted, %zu failed, %s\n", runner.Jobs().size(),
                     runner.Jobs().size() == 1 ? "file" : "files", converted,
                     runner.Jobs().size() - converted, FormatDuration(seconds).c_str());
    }
    PrintFailures(program, runner.Jobs(), runner.Results());
    if (options.json) {
        std::fputs(JsonSummary(runner.Jobs(), runner.Results(), seconds, !completed).c_str(),
                   stdout);
    }
    std::fflush(stdout);
    std::fflush(stderr);

    if (!completed) {
        const int signal = signals.Signal();
        const char* name = ::sigabbrev_np(signal);
        std::fprintf(stderr, "%s: stopped by SIG%s; the converters were ended and removed\n",
                     program.c_str(), name != nullptr ? name : "?");
        // End by the same signal, so that a calling shell or script sees it.
        ::signal(signal, SIG_DFL);
        sigset_t only;
        sigemptyset(&only);
        sigaddset(&only, signal);
        ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
        ::raise(signal);
        return 128 + signal;
    }
    return converted == runner.Jobs().size() ? kExitConverted : kExitSomeFailed;
}

}  // namespace vellumar::cli
