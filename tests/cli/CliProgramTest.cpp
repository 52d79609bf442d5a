/*
 * Runs a testbed build of the command-line program as a child process against fake converters
 * packed into archives. It checks exit status, stdout, stderr, results and leftover files. Each
 * test gets a fresh root with in, out and tmp folders. Environment points the program at an
 * archive, a settings file, and the log and pid files the fake scripts write, which the tests read
 * back. Cases cover usage errors, batches, progress display, signals, failures that must keep an
 * earlier result, unusable output or temporary folders, and stored settings.
 */
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cli/TerminalText.h"
#include "settings/QtSettingsStore.h"
#include "tests/cli/CliProcess.h"
#include "tests/support/TempDir.h"
#include "tests/support/TmpfsMount.h"

namespace vellumar {
namespace {

using test::CliOutcome;
using test::CliProcess;
using test::ReadFile;
using test::ShellQuote;
using test::TempDir;

const std::string kTestbed = VELLUMAR_BINARY_DIR "/tests/vellumar-cli-testbed";
// Scripts in this folder are packed into archives by FakeArchive. The source's name tells the fake
// what to do.
const std::string kFakes = VELLUMAR_SOURCE_DIR "/tests/cli/fakes/";

// A converter archive whose "ebook-convert" is `script` (or that lacks one when
// `script` is empty), made with the tool that makes the real archive.
std::string FakeArchive(const std::string& script) {
    // Archives are built once per script for the whole test program. The static store outlives
    // every test, and `made` maps a script name to its zip so later calls reuse it.
    static TempDir store("vellumar-cli-archives");
    static std::map<std::string, std::string> made;
    if (auto found = made.find(script); found != made.end()) {
        return found->second;
    }
    // An empty script gives none.zip, which holds only a readme and therefore no converter.
    const std::string zip = store / ((script.empty() ? "none" : script) + ".zip");
    // make_archive.py is given each entry as the name inside the archive, an '=', and the file on
    // disk.
    const std::string entry = script.empty() ? "readme.txt=" + store.WriteFile("readme.txt")
                                             : "ebook-convert=" + kFakes + script;
    EXPECT_EQ(
        test::Shell("python3 " + ShellQuote(VELLUMAR_SOURCE_DIR "/resources/make_archive.py") +
                    " build " + ShellQuote(zip) + " " + ShellQuote(entry)),
        0);
    return made[script] = zip;
}

// The names are sorted so the comparisons do not depend on directory order. The folder must exist,
// because directory_iterator throws otherwise.
std::vector<std::string> Entries(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// A trailing newline yields no empty last line, and an empty text yields no lines at all; the pid
// polling below counts lines this way.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// A parse error fails the current test but still returns an empty object, so the checks that
// follow fail too instead of crashing.
QJsonObject ParseJson(const std::string& text) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(text), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << text;
    return document.object();
}

std::string Str(const QJsonValue& value) {
    return value.toString().toStdString();
}

class CliProgramTest : public ::testing::Test {
  protected:
    // The default archive holds converter.sh. Tests pass another script, or an empty name for an
    // archive with no converter. FAKE_LOG gathers begin and end lines, and FAKE_PIDS gets one
    // process id per started converter.
    std::map<std::string, std::string> Environment(const std::string& script = "converter.sh") {
        // TMPDIR is where the converters' own temporary files would go.
        return {{"TEMP", tmp},
                {"TMPDIR", tmp},
                {"VELLUMAR_TEST_ARCHIVE", FakeArchive(script)},
                {"VELLUMAR_TEST_SETTINGS", root / "settings.ini"},
                {"FAKE_LOG", root / "log"},
                {"FAKE_PIDS", root / "pids"}};
    }

    // Extra entries override or add to the defaults, so one run can point TEMP elsewhere or turn
    // on a fake's switch. The root is the program's working folder.
    CliOutcome Run(const std::vector<std::string>& arguments,
                   std::map<std::string, std::string> extra = {}) {
        auto environment = Environment();
        for (auto& [name, value] : extra) {
            environment[name] = value;
        }
        return test::RunCliProgram(kTestbed, arguments, environment, root.Path());
    }

    TempDir root{"vellumar-cli-test"};
    // tmp is both TEMP and TMPDIR for the program, and most tests require it to be empty after a
    // run.
    std::string tmp = root.MakeDir("tmp");
    std::string in = root.MakeDir("in");
    std::string out = root.MakeDir("out");
};

TEST_F(CliProgramTest, UsageErrorsAndInformationFollowTheConventions) {
    const std::string book = root.WriteFile("in/book.epub");
    struct Case {
        std::vector<std::string> arguments;
        int status;
        std::string stdoutHas;
        std::string stderrHas;
    };
    // Help and version exit 0. Usage errors exit 2, including an output folder that does not
    // exist, which is detected before any book.
    const std::vector<Case> cases = {
        {{"--help"}, 0, "Usage: vellumar-cli [OPTION]... PATH...", ""},
        {{"--version"}, 0, "vellumar-cli (Vellumar) ", ""},
        {{}, 2, "", "no PATH given"},
        {{"-j", "0", book}, 2, "", "whole number from 1"},
        {{"--jobs=two", book}, 2, "", "not 'two'"},
        {{"-o", out, "--beside", book}, 2, "", "exclude each other"},
        {{"--bogus", book}, 2, "", "unknown option '--bogus'"},
        {{"-o"}, 2, "", "option '-o' needs a value"},
        {{"-o", root / "missing", book},
         2,
         "",
         "output folder '" + root / "missing" + "' does not exist"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.arguments));
        const CliOutcome outcome = Run(c.arguments);
        ASSERT_TRUE(outcome.exited);
        EXPECT_EQ(outcome.status, c.status);
        EXPECT_NE(outcome.out.find(c.stdoutHas), std::string::npos) << outcome.out;
        EXPECT_NE(outcome.err.find(c.stderrHas), std::string::npos) << outcome.err;
        // A run that succeeds writes nothing to stderr, and a usage error writes nothing to
        // stdout. No case may leave a result or a temporary file behind.
        if (c.status == 0) {
            EXPECT_EQ(outcome.err, "");
        } else {
            EXPECT_EQ(outcome.out, "");
        }
        EXPECT_TRUE(Entries(out).empty());
        EXPECT_TRUE(Entries(tmp).empty());
    }
}

TEST_F(CliProgramTest, MixedBatchReportsEveryFailureAndExitsWithOne) {
    const std::string good = root.WriteFile("in/good one.epub");
    const std::string bad = root.WriteFile("in/Das Buch fail.epub");
    const std::string missing = root / "in/nowhere.epub";
    const std::string folder = root.MakeDir("in/tree");
    // From the folder, only a.epub and sub/b.EPUB are taken: subfolders are searched and the
    // extension matches in any case. A name starting with '~', a .txt file and a hidden file are
    // passed over.
    root.WriteFile("in/tree/a.epub");
    root.WriteFile("in/tree/sub/b.EPUB");
    root.WriteFile("in/tree/~c.epub");
    root.WriteFile("in/tree/d.txt");
    root.WriteFile("in/tree/.hidden.epub");

    // The missing path is a failure of its own, not a usage error. Sources are reported in the
    // order given, with a folder's files after it.
    const CliOutcome outcome = Run({"-j", "2", "--json", "-o", out, good, bad, missing, folder});
    ASSERT_TRUE(outcome.exited);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(Entries(out), (std::vector<std::string>{"a.lit", "b.lit", "good one.lit"}));
    // The fake writes the source path it was given into the result, which shows which source
    // produced which file.
    EXPECT_EQ(ReadFile(out + "/a.lit"), "converted from " + root / "in/tree/a.epub\n");
    EXPECT_TRUE(Entries(tmp).empty());

    const QJsonObject summary = ParseJson(outcome.out);
    const QJsonArray files = summary["files"].toArray();
    // Five entries: the three skipped names in the tree are not reported at all.
    ASSERT_EQ(files.size(), 5);
    struct Expected {
        std::string source;
        std::string status;
        std::string errorHas;
    };
    const std::vector<Expected> expected = {
        {good, "converted", ""},
        {bad, "failed", "code 3: Error: the book is damaged"},
        {missing, "failed", "no such file or folder"},
        {root / "in/tree/a.epub", "converted", ""},
        {root / "in/tree/sub/b.EPUB", "converted", ""},
    };
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const QJsonObject file = files[qsizetype(i)].toObject();
        EXPECT_EQ(Str(file["source"]), expected[i].source);
        EXPECT_EQ(Str(file["status"]), expected[i].status);
        EXPECT_NE(Str(file["error"]).find(expected[i].errorHas), std::string::npos);
        // An error key is present only for files that did not convert.
        EXPECT_EQ(file.contains("error"), expected[i].status != "converted");
        EXPECT_GE(file["seconds"].toDouble(), 0.0);
    }
    EXPECT_EQ(Str(files[0].toObject()["output"]), out + "/good one.lit");
    EXPECT_EQ(summary["converted"].toInt(), 3);
    EXPECT_EQ(summary["failed"].toInt(), 2);
    EXPECT_FALSE(summary["interrupted"].toBool());
    // Errors go to stderr, naming each failed file with the converter's last line.
    EXPECT_NE(outcome.err.find("2 of 5 files could not be converted"), std::string::npos);
    EXPECT_NE(
        outcome.err.find(bad + ": the converter failed with code 3: Error: the book is damaged"),
        std::string::npos)
        << outcome.err;

    // Not on a terminal: one plain line per finished file, then the count.
    const CliOutcome plain = Run({"-o", out, good, bad});
    EXPECT_EQ(plain.status, 1);
    const auto lines = Lines(plain.out);
    ASSERT_EQ(lines.size(), 3u) << plain.out;
    EXPECT_NE(plain.out.find("] converted: " + good + " -> " + out + "/good one.lit"),
              std::string::npos);
    EXPECT_NE(plain.out.find("] failed: " + bad), std::string::npos);
    // rfind at position 0 checks that the last line starts with the totals.
    EXPECT_EQ(lines[2].rfind("2 files: 1 converted, 1 failed", 0), 0u) << lines[2];

    // Quiet: nothing on stdout, the failures still on stderr.
    const CliOutcome quiet = Run({"-q", "-o", out, good, bad});
    EXPECT_EQ(quiet.status, 1);
    EXPECT_EQ(quiet.out, "");
    EXPECT_NE(quiet.err.find(bad), std::string::npos);
}

TEST_F(CliProgramTest, ProgressGoesToTheTerminalAndResultsToStandardOutput) {
    // Long enough to be cut on an 80-column terminal, in characters two
    // columns wide.
    std::string wideName;
    // 45 characters of two columns each make 90 columns, more than an 80-column terminal can show,
    // so the bar must shorten the name.
    for (int i = 0; i < 45; ++i) {
        wideName += "書";
    }
    const std::string book = root.WriteFile("in/" + wideName + ".epub");
    struct Case {
        std::string term;
        bool stdoutToFile;
        bool bar;    // the bar is drawn on the terminal
        bool lines;  // a line per file, on the terminal or in the file
    };
    // The bar is drawn only when TERM names a capable terminal; with TERM set to dumb or unset,
    // plain lines are written instead. When stdout goes to a file, the terminal still shows the
    // bar and the file gets the lines.
    const std::vector<Case> cases = {
        {"xterm", false, true, false},
        {"xterm", true, true, true},
        {"dumb", false, false, true},
        {"", false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.term + (c.stdoutToFile ? " > file" : ""));
        std::filesystem::remove_all(out);
        std::filesystem::create_directory(out);
        // script(1) gives the program a terminal as stdout and stderr.
        std::string inner =
            ShellQuote(kTestbed) + " -o " + ShellQuote(out) + " " + ShellQuote(book);
        if (c.stdoutToFile) {
            inner += " > " + ShellQuote(root / "results");
        }
        // script runs the command on a pseudo-terminal. Its own record goes to /dev/null, so the
        // redirect of its output is what fills the typescript file.
        std::string command =
            "script -qec " + ShellQuote(inner) + " /dev/null > " + ShellQuote(root / "typescript");
        // The variables are put before the command as assignments, so they reach script and,
        // through it, the program.
        for (const auto& [name, value] : Environment()) {
            command = name + "=" + ShellQuote(value) + " " + command;
        }
        // env -u removes TERM entirely, which is a different case from an empty value.
        command = (c.term.empty() ? "env -u TERM " : "env TERM=" + c.term + " ") + command;
        ASSERT_EQ(test::Shell(command), 0);
        const std::string shown = ReadFile(root / "typescript");
        const std::string results = c.stdoutToFile ? ReadFile(root / "results") : shown;
        // The first drawing starts with a carriage return, an empty 20-dash bar, the count, the
        // elapsed time and the beginning of the name.
        EXPECT_EQ(shown.find("\r[--------------------] 0/1 0:00  書書") != std::string::npos, c.bar)
            << shown;
        // The erase-to-end-of-line sequence follows every drawing and must never appear when no
        // bar is drawn.
        EXPECT_EQ(shown.find("\x1b[K") != std::string::npos, c.bar) << shown;
        EXPECT_EQ(results.find("[1/1] converted: " + book) != std::string::npos, c.lines)
            << results;
        EXPECT_NE(results.find("1 file: 1 converted, 0 failed"), std::string::npos) << results;
        if (c.bar) {
            // Every drawing of the bar fits the terminal's 80 columns.
            std::istringstream draws(shown);
            // Drawings are separated by carriage returns. The text before the erase sequence is
            // what occupies the line, and it must stay under 80 columns so the line never wraps.
            for (std::string draw; std::getline(draws, draw, '\r');) {
                const std::string line = draw.substr(0, draw.find("\x1b[K"));
                EXPECT_LT(cli::terminal::Columns(line), 80u) << line;
            }
        }
    }
}

TEST_F(CliProgramTest, VerboseShowsWhatEachConverterPrinted) {
    const std::string good = root.WriteFile("in/good.epub");
    const std::string bad = root.WriteFile("in/bad fail.epub");
    const CliOutcome verbose = Run({"-v", "-o", out, good, bad});
    EXPECT_EQ(verbose.status, 1);
    // Each line the converter printed is shown on stderr, indented by two spaces, under a header
    // that names the source.
    EXPECT_NE(
        verbose.err.find("converter output for " + bad +
                         ":\n  1% Converting input to HTML...\n  Error: the book is damaged\n"),
        std::string::npos)
        << verbose.err;
    // The converter of the good book printed nothing, so nothing is shown for it.
    EXPECT_EQ(verbose.err.find("converter output for " + good), std::string::npos);
    EXPECT_EQ(verbose.out.find("converter output"), std::string::npos);

    // The converter names the temporary file it was given; the user is shown
    // the result's own name, the only one that exists afterwards.
    const std::string saved = root.WriteFile("in/saved.epub");
    const CliOutcome named = Run({"-v", "-o", out, saved});
    EXPECT_EQ(named.status, 0) << named.err;
    EXPECT_NE(named.err.find("  Output saved to " + out + "/saved.lit\n"), std::string::npos)
        << named.err;
    EXPECT_EQ(named.err.find(".part"), std::string::npos) << named.err;

    // Without -v, none of the converter's output is shown.
    const CliOutcome plain = Run({"-o", out, good, bad});
    EXPECT_EQ(plain.err.find("converter output"), std::string::npos) << plain.err;
}

TEST_F(CliProgramTest, ExtensionChoosesTheFilesTakenFromFolders) {
    root.WriteFile("in/a.epub");
    root.WriteFile("in/b.txt");
    root.WriteFile("in/c");
    struct Case {
        std::vector<std::string> option;
        std::vector<std::string> results;
    };
    // Without the option only .epub files are taken; a leading dot and letter case do not matter;
    // '*' takes every file, including one with no extension.
    const std::vector<Case> cases = {
        {{}, {"a.lit"}},
        {{"--extension", "txt"}, {"b.lit"}},
        {{"--extension=.TXT"}, {"b.lit"}},
        {{"--extension", "*"}, {"a.lit", "b.lit", "c.lit"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.option));
        std::filesystem::remove_all(out);
        std::filesystem::create_directory(out);
        std::vector<std::string> arguments = c.option;
        arguments.insert(arguments.end(), {"-o", out, in});
        EXPECT_EQ(Run(arguments).status, 0);
        EXPECT_EQ(Entries(out), c.results);
    }
    // A folder without matching files says so and is a failure, also when
    // other paths gave files.
    const std::string book = root.WriteFile("elsewhere/book.epub");
    // The second run also names a book directly. That book converts, yet the folder with no match
    // still makes the run fail.
    for (const std::vector<std::string>& paths :
         {std::vector<std::string>{in}, std::vector<std::string>{in, book}}) {
        std::vector<std::string> arguments = {"-q", "--extension", "pdf", "-o", out};
        arguments.insert(arguments.end(), paths.begin(), paths.end());
        const CliOutcome none = Run(arguments);
        EXPECT_EQ(none.status, 1);
        EXPECT_NE(none.err.find(in + ": no file matches *.pdf in this folder or below"),
                  std::string::npos)
            << none.err;
    }
    // Only the second run named book.epub, so this result shows that the run still converted it.
    EXPECT_TRUE(std::filesystem::exists(out + "/book.lit"));
}

TEST_F(CliProgramTest, ResultMadeInTheRunIsNeverReplacedByALaterSourceOfTheSameName) {
    const std::string first = root.WriteFile("in/x/book.epub");
    const std::string second = root.WriteFile("in/y/book.epub");
    const std::string other = root.WriteFile("in/z/other.epub");
    // An old result of an earlier run is replaced as usual.
    root.WriteFile("out/book.lit", "from an earlier run");
    const CliOutcome outcome =
        Run({"-j", "2", "--json", "-o", out, first, second, other}, {{"FAKE_SLEEP", "0.5"}});
    EXPECT_EQ(outcome.status, 1) << outcome.err;
    // The result left by the earlier run is replaced by the first source's result, not by the
    // second's.
    EXPECT_EQ(ReadFile(out + "/book.lit"), "converted from " + first + "\n");
    EXPECT_EQ(Entries(out), (std::vector<std::string>{"book.lit", "other.lit"}));

    const QJsonArray files = ParseJson(outcome.out)["files"].toArray();
    ASSERT_EQ(files.size(), 3);
    EXPECT_EQ(Str(files[0].toObject()["status"]), "converted");
    EXPECT_EQ(Str(files[1].toObject()["status"]), "failed");
    EXPECT_NE(
        Str(files[1].toObject()["error"]).find("the result of " + first + " has the same name"),
        std::string::npos)
        << Str(files[1].toObject()["error"]);
    EXPECT_EQ(Str(files[2].toObject()["status"]), "converted");

    // The second was never started, and the waiting source did not hold up
    // the one behind it.
    const std::string log = ReadFile(root / "log");
    const auto lines = Lines(log);
    // Four lines: a begin and an end for each of the two converters that ran.
    ASSERT_EQ(lines.size(), 4u) << log;
    std::size_t otherBegin = lines.size();
    std::size_t bookEnd = lines.size();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].starts_with("begin") && lines[i].find("other") != std::string::npos) {
            otherBegin = i;
        }
        // The book's converter is found by its end line, the one containing '/.book.'.
        if (lines[i].starts_with("end") && lines[i].find("/.book.") != std::string::npos) {
            bookEnd = i;
        }
    }
    // other began before book ended, so the refused source did not delay the one queued behind it.
    EXPECT_LT(otherBegin, bookEnd) << log;
}

TEST_F(CliProgramTest, StopSignalEndsConvertersAndRemovesTheConverter) {
    struct Case {
        std::string name;
        int signal;
    };
    // Each case pairs a fake behaviour, named by the sources, with a different stop signal.
    for (const Case& c : {Case{"hang", SIGINT}, Case{"stubborn", SIGTERM}}) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(root / "pids");
        const std::string a = root.WriteFile("in/" + c.name + " 1.epub");
        const std::string b = root.WriteFile("in/" + c.name + " 2.epub");
        const std::string done = root.WriteFile("in/fine.epub");
        CliProcess process(kTestbed, {"-j", "2", "--json", "-o", out, a, b, done}, Environment(),
                           root.Path());
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        // Poll until both converters have written their pids, giving up after 30 seconds; the
        // assert below then reports a start that never happened.
        while (Lines(ReadFile(root / "pids")).size() < 2 &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        const auto pids = Lines(ReadFile(root / "pids"));
        ASSERT_EQ(pids.size(), 2u);
        ASSERT_EQ(::kill(process.Pid(), c.signal), 0);
        const CliOutcome outcome = process.Wait();

        // The program must end by the same signal it was sent, not by an ordinary exit.
        EXPECT_FALSE(outcome.exited);
        EXPECT_EQ(outcome.signal, c.signal);
        for (const std::string& pid : pids) {
            errno = 0;
            // kill with signal 0 only tests whether the process exists. Even an unreaped process
            // still counts, so ESRCH shows the converter is gone for good.
            EXPECT_EQ(::kill(std::stoi(pid), 0), -1) << "converter " << pid << " still runs";
            EXPECT_EQ(errno, ESRCH);
        }
        // Neither temporary files nor partial results may survive the stop.
        EXPECT_TRUE(Entries(tmp).empty());
        EXPECT_TRUE(Entries(out).empty());
        EXPECT_NE(outcome.err.find("stopped by SIG"), std::string::npos) << outcome.err;
        const QJsonObject summary = ParseJson(outcome.out);
        EXPECT_TRUE(summary["interrupted"].toBool());
        EXPECT_EQ(summary["converted"].toInt(), 0);
        // The two that ran were interrupted; the third never started, and is
        // said once, not as a failure.
        EXPECT_EQ(summary["failed"].toInt(), 2);
        EXPECT_EQ(summary["not_started"].toInt(), 1);
        const QJsonArray files = summary["files"].toArray();
        ASSERT_EQ(files.size(), 3);
        EXPECT_EQ(Str(files[0].toObject()["status"]), "interrupted");
        EXPECT_EQ(Str(files[1].toObject()["status"]), "interrupted");
        EXPECT_EQ(Str(files[2].toObject()["status"]), "not started");
        EXPECT_NE(outcome.err.find("\n1 file not started: the run was interrupted\n"),
                  std::string::npos)
            << outcome.err;
        EXPECT_NE(outcome.err.find("3 files: 0 converted, 2 failed, 1 not started, "),
                  std::string::npos)
            << outcome.err;
        // The book that never started is counted, but it is never named on stderr.
        EXPECT_EQ(outcome.err.find("fine.epub"), std::string::npos) << outcome.err;
    }
}

TEST_F(CliProgramTest, FailedOrStoppedConversionLeavesTheEarlierResultWhole) {
    struct Case {
        std::string name;             // the source's name, which tells the fake what to do
        std::string script;           // the archive's converter
        int signal;                   // sent to the program once the converter runs, or 0
        std::string errorHas;         // in the failure's summary
        std::string deadlineMs = {};  // every book's deadline, when set
    };
    // The cases are a missing converter, fakes exiting with 3 and 137, a stop during a hang or a
    // slow write, a one-second deadline, and a full disk. In every case the earlier result must
    // survive untouched.
    const std::vector<Case> cases = {
        {"book", "", 0, "cannot be started"},
        {"partial", "converter.sh", 0, "failed with code 3"},
        {"killed", "converter.sh", 0, "failed with code 137"},
        {"hang", "converter.sh", SIGINT, "interrupted while converting"},
        {"slowwrite", "converter.sh", SIGTERM, "interrupted while converting"},
        {"hang", "converter.sh", 0, "took longer than 1 s", "1000"},
        {"full", "converter.sh", 0, "failed with code 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.name == "full") {
            // A small disk for the results, in a mount namespace of this test
            // process's own (the program started below shares it).
            if (::unshare(CLONE_NEWNS) != 0 ||
                ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                ::mount("tmpfs", out.c_str(), "tmpfs", 0, "size=64k") != 0) {
                GTEST_SKIP() << "no small disk to fill: " << std::strerror(errno);
            }
        }
        std::filesystem::remove(root / "pids");
        const std::string source = root.WriteFile("in/" + c.name + ".epub");
        // An earlier good result is planted under the name this run would write.
        root.WriteFile("out/" + c.name + ".lit", "the good result of an earlier run");
        auto environment = Environment(c.script);
        if (!c.deadlineMs.empty()) {
            environment["VELLUMAR_TEST_DEADLINE_MS"] = c.deadlineMs;
        }
        CliProcess process(kTestbed, {"--json", "-o", out, source}, environment, root.Path());
        // The signal is sent only once the converter has recorded its pid, so the stop lands while
        // it converts.
        if (c.signal != 0) {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (ReadFile(root / "pids").empty() && std::chrono::steady_clock::now() < deadline) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            ASSERT_EQ(::kill(process.Pid(), c.signal), 0);
        }
        const CliOutcome outcome = process.Wait();
        for (const std::string& pid : Lines(ReadFile(root / "pids"))) {
            // Any nonzero return from kill counts here as gone.
            EXPECT_NE(::kill(std::stoi(pid), 0), 0) << "converter " << pid << " still runs";
        }
        EXPECT_EQ(ReadFile(out + "/" + c.name + ".lit"), "the good result of an earlier run");
        // Only the planted file may be in out, with no partial or temporary result beside it.
        EXPECT_EQ(Entries(out), std::vector<std::string>{c.name + ".lit"}) << "a partial file";
        const QJsonArray files = ParseJson(outcome.out)["files"].toArray();
        ASSERT_EQ(files.size(), 1);
        EXPECT_NE(Str(files[0].toObject()["error"]).find(c.errorHas), std::string::npos)
            << outcome.out;
        // The planted file is removed so the next case starts with an empty out. After the
        // full-disk case the mount is detached, so later writes reach the real folder.
        std::filesystem::remove(out + "/" + c.name + ".lit");
        if (c.name == "full") {
            ::umount2(out.c_str(), MNT_DETACH);
        }
    }
}

TEST_F(CliProgramTest, EngineOptionWinsOverTheEnvironmentOnlyWhenGiven) {
    struct Case {
        std::vector<std::string> option;
        std::string variable;  // VELLUMAR_ENGINE, or "" for unset
        std::string seen;      // by the converter
    };
    // The fake writes the engine it sees to FAKE_ENGINES, and "unset" is what it writes when no
    // engine value reached it. An --engine option wins over VELLUMAR_ENGINE, and auto is passed on
    // as given.
    const Case cases[] = {
        {{}, "", "unset"},
        {{}, "native", "native"},
        {{"--engine", "calibre"}, "native", "calibre"},
        {{"--engine=auto"}, "", "auto"},
    };
    const std::string book = root.WriteFile("in/book.epub");
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.option) + " " + c.variable);
        std::filesystem::remove(root / "engines");
        std::vector<std::string> arguments = c.option;
        arguments.insert(arguments.end(), {"-q", "-o", out, book});
        std::map<std::string, std::string> extra = {{"FAKE_ENGINES", root / "engines"}};
        if (!c.variable.empty()) {
            extra["VELLUMAR_ENGINE"] = c.variable;
        }
        const CliOutcome outcome = Run(arguments, extra);
        EXPECT_EQ(outcome.status, 0) << outcome.err;
        EXPECT_EQ(ReadFile(root / "engines"), c.seen + "\n");
    }
}

TEST_F(CliProgramTest, OutputFolderThatCannotBeWrittenIsSaidOnceBeforeAnyBook) {
    const std::string a = root.WriteFile("in/a.epub");
    const std::string b = root.WriteFile("in/b.epub");
    struct Case {
        std::string name;
        std::string why;
    };
    // In both cases the program must exit 2, name the folder once with the reason, mention no book
    // and start no converter.
    for (const Case& c : {Case{"mounted", "is read-only (its file system is mounted read-only)"},
                          Case{"denied", "is read-only (no permission to write in it)"}}) {
        SCOPED_TRACE(c.name);
        const std::string folder = root.MakeDir(c.name);
        std::optional<test::TmpfsMount> mount;
        std::vector<std::string> command;
        std::string program = kTestbed;
        if (c.name == "mounted") {
            // A 64 KiB tmpfs is remounted read-only; the test is skipped where that cannot be
            // done.
            mount.emplace(folder, "size=64k");
            if (!mount->MakeReadOnly()) {
                GTEST_SKIP() << "no read-only file system to be had: " << mount->Error();
            }
        } else {
            // Root writes anywhere; the denial is real only for another user,
            // who may reach the folder but not write in it.
            ASSERT_EQ(::chmod(root.Path().c_str(), 0755), 0);
            ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
            // setpriv runs the testbed as nobody with no extra groups. Root was opened to 0755 so
            // that user can reach the folder.
            program = "/usr/bin/setpriv";
            command = {"--reuid=nobody", "--regid=nogroup", "--clear-groups", kTestbed};
        }
        command.insert(command.end(), {"-o", folder, a, b});
        // The log is removed so that any line found in it afterward comes from this run.
        std::filesystem::remove(root / "log");
        const CliOutcome outcome =
            test::RunCliProgram(program, command, Environment(), root.Path());
        EXPECT_EQ(outcome.status, 2) << outcome.err;
        const std::string line = "the output folder '" + folder + "' " + c.why + "\n";
        const std::size_t at = outcome.err.find(line);
        EXPECT_NE(at, std::string::npos) << outcome.err;
        // A second search from just past the first match must find nothing.
        EXPECT_EQ(outcome.err.find(line, at + 1), std::string::npos) << "said twice";
        EXPECT_EQ(outcome.err.find("a.epub"), std::string::npos) << outcome.err;
        EXPECT_EQ(ReadFile(root / "log"), "") << "a converter ran";
    }
}

TEST_F(CliProgramTest, KilledProgramTakesItsConvertersWithIt) {
    const std::string a = root.WriteFile("in/hang 1.epub");
    const std::string b = root.WriteFile("in/hang 2.epub");
    CliProcess process(kTestbed, {"-j", "2", "-o", out, a, b}, Environment(), root.Path());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (Lines(ReadFile(root / "pids")).size() < 2 &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const auto pids = Lines(ReadFile(root / "pids"));
    ASSERT_EQ(pids.size(), 2u);
    // SIGKILL gives the program no chance to clean up, yet its converters must still end once it
    // dies.
    ASSERT_EQ(::kill(process.Pid(), SIGKILL), 0);
    EXPECT_EQ(process.Wait().signal, SIGKILL);
    for (const std::string& pid : pids) {
        // Gone once the kernel has delivered the parent's death; reaped by init.
        bool gone = false;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!gone && std::chrono::steady_clock::now() < until) {
            const std::string state = ReadFile("/proc/" + pid + "/stat");
            // A missing stat file means the process is gone. A state of Z after the closing
            // parenthesis means it has ended and only waits to be reaped.
            gone = state.empty() || state.find(") Z ") != std::string::npos;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        EXPECT_TRUE(gone) << "converter " << pid << " still runs";
    }
}

TEST_F(CliProgramTest, NameThatIsNotUtf8ReachesTheConverterUnchanged) {
    // The name holds bytes that are not valid UTF-8.
    const std::string odd = root.WriteFile("in/b\xffk \xc3.epub");
    // FAKE_ARGS makes the fake record the path it received, one per line.
    const CliOutcome outcome = Run({"--json", "-o", out, in}, {{"FAKE_ARGS", root / "args"}});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(ReadFile(root / "args"), odd + "\n");
    EXPECT_EQ(ReadFile(out + "/b\xffk \xc3.lit"), "converted from " + odd + "\n");
    // In JSON, each byte that is not valid UTF-8 is written as an escape that keeps the byte, so
    // the report stays valid text.
    EXPECT_NE(outcome.out.find(R"("source": ")" + root / "in/b\\udcffk \\udcc3.epub\""),
              std::string::npos)
        << outcome.out;
}

TEST_F(CliProgramTest, ReportThatCannotBeWrittenIsAnError) {
    const std::string book = root.WriteFile("in/book.epub");
    struct Case {
        std::vector<std::string> arguments;
    };
    const std::vector<Case> cases = {
        {{"--json", "-o", out, book}},
        {{"-o", out, book}},
        {{"--version"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.arguments));
        // The run goes through a shell so stdout can be redirected, and env passes the same
        // variables as Run does.
        std::string command = "cd " + ShellQuote(root.Path()) + " && env";
        for (const auto& [name, value] : Environment()) {
            command += " " + ShellQuote(name + "=" + value);
        }
        command += " " + ShellQuote(kTestbed);
        for (const std::string& argument : c.arguments) {
            command += " " + ShellQuote(argument);
        }
        // /dev/full refuses every write with "No space left on device". The program must then exit
        // 1 and say so on stderr, --version included.
        command += " >/dev/full 2>" + ShellQuote(root / "err");
        EXPECT_EQ(test::Shell(command), 1);
        EXPECT_NE(ReadFile(root / "err")
                      .find("could not be written to standard output: No space "
                            "left on device"),
                  std::string::npos)
            << ReadFile(root / "err");
    }
}

TEST_F(CliProgramTest, StoredRelativeFolderIsTheOneBelowTheCurrentFolder) {
    const std::string book = root.WriteFile("in/book.epub");
    root.MakeDir("relout");
    // Text1 holds the stored output folder. A relative value is taken below the working folder,
    // which Run sets to the root.
    QtSettingsStore(root / "settings.ini").Write("Text1", "relout");
    const CliOutcome outcome = Run({"--json", book});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_TRUE(std::filesystem::exists(root / "relout/book.lit"));
    EXPECT_EQ(Str(ParseJson(outcome.out)["files"].toArray()[0].toObject()["output"]),
              root / "relout/book.lit");
}

// A temporary folder the converter cannot be deployed to is reported once;
// every book then fails with that reason. One that does not allow running
// programs is avoided, and stderr says so.
TEST_F(CliProgramTest, TemporaryFolderThatCannotServeIsReportedOnce) {
    std::vector<std::string> books;
    for (int i = 0; i < 5; ++i) {
        books.push_back(root.WriteFile("in/book " + std::to_string(i) + ".epub"));
    }
    std::vector<std::string> arguments = {"-q", "-o", out};
    arguments.insert(arguments.end(), books.begin(), books.end());

    // TEMP names a folder that does not exist. The reason must appear once as a report and once
    // more in each book's line: five books give six occurrences.
    const CliOutcome missing = Run(arguments, {{"TEMP", root / "gone"}});
    EXPECT_EQ(missing.status, 1);
    EXPECT_TRUE(Entries(out).empty());
    std::size_t reports = 0;
    for (std::size_t at = missing.err.find("does not exist"); at != std::string::npos;
         at = missing.err.find("does not exist", at + 1)) {
        ++reports;
    }
    // The report, and each book's line naming the reason.
    EXPECT_EQ(reports, 1u + books.size()) << missing.err;
    for (const std::string& book : books) {
        EXPECT_NE(missing.err.find(book +
                                   ": the converter could not be deployed (The temporary "
                                   "folder " +
                                   root / "gone" + " does not exist"),
                  std::string::npos)
            << missing.err;
    }

    const std::string noexec = root.MakeDir("noexec");
    // A 1 MiB tmpfs mounted noexec; the rest is skipped where it cannot be mounted.
    test::TmpfsMount mount(noexec, "size=1m,noexec,mode=700");
    if (!mount.Mounted()) {
        GTEST_SKIP() << mount.Error();
    }
    // With both temporary variables on the noexec mount, the converter is unpacked below
    // XDG_CACHE_HOME instead, and all five books convert.
    const CliOutcome avoided =
        Run(arguments, {{"TEMP", noexec}, {"TMPDIR", noexec}, {"XDG_CACHE_HOME", root / "cache"}});
    EXPECT_EQ(avoided.status, 0) << avoided.err;
    EXPECT_EQ(Entries(out).size(), books.size());
    EXPECT_NE(avoided.err.find(noexec + " does not allow running programs"), std::string::npos)
        << avoided.err;
    EXPECT_NE(avoided.err.find("unpacked below " + (root / "cache/vellumar")), std::string::npos);
}

TEST_F(CliProgramTest, StoredChoiceOfTheWindowIsUsedWithoutOptions) {
    const std::string book = root.WriteFile("in/book.epub");
    struct Case {
        std::map<std::string, std::string> stored;
        int status;
        std::string result;  // the file expected, "" for none
        std::string stderrHas;
    };
    // The stored entries are Option1 for the folder, Option2 for beside the source, and Text1 for
    // the folder, a trailing slash allowed; Text1 alone is enough. Nothing stored, both options
    // false, or a value that is not a boolean makes the run a usage error.
    const std::vector<Case> cases = {
        {{{"Option1", "False"}, {"Option2", "True"}}, 0, in + "/book.lit", ""},
        {{{"Option1", "True"}, {"Option2", "False"}, {"Text1", out + "/"}},
         0,
         out + "/book.lit",
         ""},
        {{{"Text1", out}}, 0, out + "/book.lit", ""},
        {{{"Text1", root / "gone"}}, 2, "", "output folder '" + root / "gone" + "' does not exist"},
        {{}, 2, "", "no output folder is stored yet"},
        {{{"Option1", "False"}, {"Option2", "False"}}, 2, "", "no output location is chosen"},
        {{{"Option2", "maybe"}}, 2, "", "cannot be read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.stored));
        std::filesystem::remove(root / "settings.ini");
        QtSettingsStore store(root / "settings.ini");
        for (const auto& [key, value] : c.stored) {
            store.Write(key, value);
        }
        // The settings file is captured before the run so the test can show it was only read.
        const std::string before = ReadFile(root / "settings.ini");
        const CliOutcome outcome = Run({book});
        EXPECT_EQ(outcome.status, c.status);
        EXPECT_NE(outcome.err.find(c.stderrHas), std::string::npos) << outcome.err;
        if (!c.result.empty()) {
            EXPECT_TRUE(std::filesystem::exists(c.result));
            std::filesystem::remove(c.result);
        }
        // Any result beside the source was removed above, so out must hold nothing after each
        // case.
        EXPECT_TRUE(Entries(out).empty());
        // Read, never written.
        EXPECT_EQ(ReadFile(root / "settings.ini"), before);
    }
}

TEST_F(CliProgramTest, FilesThatCannotBeConvertedAreFailuresNotSuccesses) {
    const std::string book = root.WriteFile("in/book.epub");
    const std::string other = root.WriteFile("in/other.epub");
    const std::string lit = root.WriteFile("in/old.lit", "precious");
    // A converter that cannot run at all is said once, before any file.
    struct Case {
        std::string archive;  // the fake converter; "" for an archive without one
        std::string reason;
    };
    // The two cases are an archive with no converter, and a fake that exits 127 saying the
    // converter is not installed.
    const std::vector<Case> cases = {
        {"", "/calibre/ebook-convert: No such file or directory"},
        {"no-calibre.sh",
         "ebook-convert ended with code 127: ebook-convert: the converter is "
         "needed but not installed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.archive);
        auto environment = Environment(c.archive);
        const CliOutcome outcome = test::RunCliProgram(kTestbed, {"--json", "-o", out, book, other},
                                                       environment, root.Path());
        EXPECT_EQ(outcome.status, 1);
        const std::string message = "the converter cannot be started: ";
        const std::size_t at = outcome.err.find(message);
        ASSERT_NE(at, std::string::npos) << outcome.err;
        // The reason must follow the message, and a second search from past the first match must
        // find nothing.
        EXPECT_NE(outcome.err.find(c.reason, at), std::string::npos) << outcome.err;
        EXPECT_EQ(outcome.err.find(message, at + 1), std::string::npos) << "said more than once";
        const QJsonObject summary = ParseJson(outcome.out);
        EXPECT_EQ(summary["failed"].toInt(), 2);
        // Every file fails with that same cause.
        for (const auto& file : summary["files"].toArray()) {
            EXPECT_NE(Str(file.toObject()["error"]).find(message), std::string::npos);
        }
        EXPECT_TRUE(Entries(tmp).empty());
        EXPECT_TRUE(Entries(out).empty());
    }

    // A result that would replace its own source is not made.
    const CliOutcome self = Run({"--beside", lit});
    EXPECT_EQ(self.status, 1);
    EXPECT_NE(self.err.find("would replace the file itself"), std::string::npos);
    EXPECT_EQ(ReadFile(lit), "precious");
}

}  // namespace
}  // namespace vellumar
