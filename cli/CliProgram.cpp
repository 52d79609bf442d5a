#include "cli/CliProgram.h"

#include <signal.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "base/EventPump.h"
#include "base/Guard.h"
#include "base/RuntimeError.h"
#include "base/UniqueFd.h"
#include "cli/CliOptions.h"
#include "cli/ConverterCheck.h"
#include "cli/JobRunner.h"
#include "cli/ProgressReport.h"
#include "cli/TerminalText.h"
#include "convert/BatchReport.h"
#include "convert/ConversionRules.h"
#include "converter/ConverterEngine.h"
#include "filelist/AddFolder.h"
#include "filelist/FolderFiles.h"
#include "files/Main.h"
#include "files/Paths.h"
#include "process/PosixProcessLauncher.h"
#include "settings/SettingKeys.h"

namespace vellumar::cli {

namespace {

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
    std::error_code error;
    const std::string here = std::filesystem::current_path(error).string();
    return paths::Resolve(error ? std::string() : here, path);
}

// Where the results go: beside each source, or into `folder`.
struct Destination {
    bool beside = false;
    std::string folder;
    std::string error;  // set when the run cannot go on
};

// Why no result can be made in the existing folder `folder`, or "".
std::string WhyNotWritable(const std::string& folder) {
    struct statvfs volume {};
    if (::statvfs(folder.c_str(), &volume) == 0 && (volume.f_flag & ST_RDONLY) != 0) {
        return "is read-only (its file system is mounted read-only)";
    }
    if (::access(folder.c_str(), W_OK | X_OK) != 0) {
        return errno == EACCES ? "is read-only (no permission to write in it)"
                               : "cannot be written: " + std::string(std::strerror(errno));
    }
    return {};
}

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
                // A relative folder, as the window may have kept it, means
                // one below the folder this program was started in.
                const std::string stored = settings::Read(*store, settings::Key::Text1);
                destination.folder = Absolute(stored);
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
        destination.error = "output folder '" + destination.folder + "' does not exist";
    } else if (const std::string why = WhyNotWritable(destination.folder); !why.empty()) {
        // Said once here, rather than by every book.
        destination.error = "the output folder '" + destination.folder + "' " + why;
    }
    return destination;
}

// The jobs for the paths: files as they are, folders walked for the extension.
// Folders in which nothing matched go to `emptyFolders`.
std::vector<Job> GatherJobs(const CliOptions& options, const Destination& destination,
                            IMessageBox& box, std::vector<std::string>& emptyFolders) {
    PollEventPump pump;
    std::vector<Job> jobs;
    for (const std::string& operand : options.paths) {
        const std::string path = Absolute(operand);
        std::vector<std::string> files;
        std::string refusal;
        if (Main::IsFolder(path)) {
            files = AddFolder::FilesBelow(path, "*." + options.extension, pump, box);
            if (files.empty()) {
                emptyFolders.push_back(path);
            }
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

// Flushes stdout; when anything written to it was lost (a full disk, a closed
// reader), says so on stderr and answers false.
bool StdoutWritten(const std::string& program) {
    errno = 0;
    const bool flushed = std::fflush(stdout) == 0;
    const int error = errno;
    if (flushed && std::ferror(stdout) == 0) {
        return true;
    }
    std::fprintf(stderr, "%s: the report could not be written to standard output: %s\n",
                 program.c_str(), error != 0 ? std::strerror(error) : "write error");
    return false;
}

void PrintFailures(const std::string& program, const std::vector<BookResult>& results) {
    const BatchCounts counts = CountResults(results);
    const std::size_t failed = counts.books - counts.converted - counts.notStarted;
    if (failed == 0) {
        return;
    }
    std::fprintf(stderr, "%s: %zu of %s could not be converted:\n", program.c_str(), failed,
                 FileCount(counts.books).c_str());
    for (const BookResult& result : results) {
        if (result.status == BookStatus::Failed || result.status == BookStatus::Stopped) {
            std::fprintf(stderr, "  %s: %s\n", result.source.c_str(), result.reason.c_str());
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
        return StdoutWritten(program) ? kExitConverted : kExitSomeFailed;
    }
    if (options.version) {
        std::fputs(VersionText(program).c_str(), stdout);
        return StdoutWritten(program) ? kExitConverted : kExitSomeFailed;
    }
    // A reader that went away must not stop the clean-up: writes then fail.
    ::signal(SIGPIPE, SIG_IGN);

    StderrMessageBox box(program);
    const Destination destination = ChooseDestination(options, environment.settings);
    std::vector<std::string> emptyFolders;
    std::vector<Job> jobs = GatherJobs(options, destination, box, emptyFolders);
    // Named but matching nothing is worth saying even with -q: a mistyped
    // --extension or a wrong folder is not a successful run.
    for (const std::string& folder : emptyFolders) {
        std::fprintf(stderr, "%s: %s: no file matches *.%s in this folder or below\n",
                     program.c_str(), folder.c_str(), options.extension.c_str());
    }
    const int emptyStatus = emptyFolders.empty() ? kExitConverted : kExitSomeFailed;
    if (jobs.empty()) {
        if (!options.quiet) {
            std::fprintf(stderr, "%s: No files added.\n", program.c_str());
        }
        if (options.json) {
            std::fputs(JsonSummary({}, 0.0, false).c_str(), stdout);
        }
        return StdoutWritten(program) ? emptyStatus : kExitSomeFailed;
    }
    if (!destination.error.empty()) {
        std::fprintf(stderr, "%s: %s\n", program.c_str(), destination.error.c_str());
        return kExitUsage;
    }

    const auto start = std::chrono::steady_clock::now();
    StopSignals signals;
    // Why no file can be converted at all, said once.
    std::string unusable;
    PollEventPump pump;
    Guard guard(box, "in " + program + " ");
    // Everything of this run stays in its own private folder; the current
    // folder is left as the caller had it.
    Deployment deployment(environment.loader,
                          {.temp = environment.tempFolder, .programFolder = {}, .cacheHome = {}});
    deployment.Deploy(guard, pump);
    for (const std::string& note : deployment.Notes()) {
        std::fprintf(stderr, "%s: %s\n", program.c_str(), note.c_str());
    }
    modProcess::CommandLine converter;
    converter.program = deployment.ConverterProgram();
    // The converters keep their own temporary files in the run's folder too,
    // so that a stopped run leaves nothing behind.
    converter.environment = deployment.ConverterEnvironment();
    // Which engine the converter uses is told through its environment, like
    // its temporary folder.
    // Without --engine, the caller's variable stands.
    if (!options.engine.empty()) {
        converter.environment.push_back(std::string(converter::kEngineVariable) + "=" +
                                        options.engine);
    }
    if (!deployment.Failure().empty()) {
        unusable = "the converter could not be deployed (" + deployment.Failure() + ")";
    }

    modProcess::PosixProcessLauncher launcher;
    // One trial start, so that a converter that cannot run is one message,
    // not the same failure for every file.
    bool stopped = signals.Arrived();
    const bool anyToConvert =
        std::any_of(jobs.begin(), jobs.end(), [](const Job& job) { return job.refusal.empty(); });
    if (unusable.empty() && anyToConvert && !stopped) {
        const ConverterCheck check =
            CheckConverter(converter, launcher, signals.Fd(), [&] { return signals.Arrived(); });
        stopped = check.outcome == ConverterCheck::Outcome::Stopped;
        if (check.outcome == ConverterCheck::Outcome::Fails) {
            unusable = "the converter cannot be started: " + check.reason;
        }
    }
    // A converter that cannot start is said once here, instead of once per
    // file; a failed deployment was reported at its own step, and the files
    // then name it in the closing list of failures.
    const bool saidOnce = !unusable.empty() && deployment.Failure().empty();
    if (saidOnce) {
        std::fprintf(stderr, "%s: %s\n", program.c_str(), unusable.c_str());
    }
    if (!unusable.empty()) {
        for (Job& job : jobs) {
            if (job.refusal.empty()) {
                job.refusal = unusable;
            }
        }
    }

    const int parallel = options.jobs > 0 ? options.jobs : DefaultJobs();
    JobRunner runner(std::move(jobs), converter, parallel, launcher);
    // Results (a line per file, the count) go to stdout, unless that holds
    // the JSON summary; progress and the converters' talk go to stderr.
    std::FILE* results = options.json ? stderr : stdout;
    ReportStreams streams;
    if (!options.quiet && unusable.empty()) {
        if (terminal::CanRedraw(stderr)) {
            streams.bar = stderr;
        }
        // On the terminal that shows the bar, the bar is the report.
        if (streams.bar == nullptr || ::isatty(::fileno(results)) == 0) {
            streams.lines = results;
        }
        if (options.verbose) {
            streams.converterOutput = stderr;
        }
    }
    ProgressReport report(runner, streams);
    // A signal that came while deploying is seen before any converter starts.
    bool completed = false;
    if (stopped) {
        runner.Abandon(report);
    } else {
        completed = runner.Run(report, signals.Fd(), [&] { return signals.Arrived(); });
    }
    report.Close();

    deployment.Remove(guard, pump);

    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const BatchCounts counts = CountResults(runner.Results());
    const std::size_t converted = counts.converted;
    if (!options.quiet) {
        if (counts.notStarted > 0) {
            std::fprintf(results, "%s %s\n", FileCount(counts.notStarted).c_str(),
                         std::string(kNotStartedReason).c_str());
        }
        const std::string notStarted =
            counts.notStarted > 0 ? ", " + std::to_string(counts.notStarted) + " not started" : "";
        std::fprintf(results, "%s: %zu converted, %zu failed%s, %s\n",
                     FileCount(counts.books).c_str(), converted,
                     counts.books - converted - counts.notStarted, notStarted.c_str(),
                     FormatDuration(seconds).c_str());
    }
    if (!saidOnce) {
        PrintFailures(program, runner.Results());
    }
    if (options.json) {
        std::fputs(JsonSummary(runner.Results(), seconds, !completed).c_str(), stdout);
    }
    const bool written = StdoutWritten(program);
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
    return converted == runner.Jobs().size() && written ? emptyStatus : kExitSomeFailed;
}

}  // namespace vellumar::cli
