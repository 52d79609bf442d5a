#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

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
const std::string kFakes = VELLUMAR_SOURCE_DIR "/tests/cli/fakes/";

// A converter archive whose "ebook-convert" is `script` (or that lacks one when
// `script` is empty), made with the tool that makes the real archive.
std::string FakeArchive(const std::string& script) {
    static TempDir store("vellumar-cli-archives");
    static std::map<std::string, std::string> made;
    if (auto found = made.find(script); found != made.end()) {
        return found->second;
    }
    const std::string zip = store / ((script.empty() ? "none" : script) + ".zip");
    const std::string entry = script.empty() ? "readme.txt=" + store.WriteFile("readme.txt")
                                             : "ebook-convert=" + kFakes + script;
    EXPECT_EQ(
        test::Shell("python3 " + ShellQuote(VELLUMAR_SOURCE_DIR "/resources/make_archive.py") +
                    " build " + ShellQuote(zip) + " " + ShellQuote(entry)),
        0);
    return made[script] = zip;
}

std::vector<std::string> Entries(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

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
    std::map<std::string, std::string> Environment(const std::string& script = "converter.sh") {
        // TMPDIR is where the converters' own temporary files would go.
        return {{"TEMP", tmp},
                {"TMPDIR", tmp},
                {"VELLUMAR_TEST_ARCHIVE", FakeArchive(script)},
                {"VELLUMAR_TEST_SETTINGS", root / "settings.ini"},
                {"FAKE_LOG", root / "log"},
                {"FAKE_PIDS", root / "pids"}};
    }

    CliOutcome Run(const std::vector<std::string>& arguments,
                   std::map<std::string, std::string> extra = {}) {
        auto environment = Environment();
        for (auto& [name, value] : extra) {
            environment[name] = value;
        }
        return test::RunCliProgram(kTestbed, arguments, environment, root.Path());
    }

    TempDir root{"vellumar-cli-test"};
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
         "Folder does not exist. Please select another folder."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.arguments));
        const CliOutcome outcome = Run(c.arguments);
        ASSERT_TRUE(outcome.exited);
        EXPECT_EQ(outcome.status, c.status);
        EXPECT_NE(outcome.out.find(c.stdoutHas), std::string::npos) << outcome.out;
        EXPECT_NE(outcome.err.find(c.stderrHas), std::string::npos) << outcome.err;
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
    root.WriteFile("in/tree/a.epub");
    root.WriteFile("in/tree/sub/b.EPUB");
    root.WriteFile("in/tree/~c.epub");
    root.WriteFile("in/tree/d.txt");
    root.WriteFile("in/tree/.hidden.epub");

    const CliOutcome outcome = Run({"-j", "2", "--json", "-o", out, good, bad, missing, folder});
    ASSERT_TRUE(outcome.exited);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(Entries(out), (std::vector<std::string>{"a.lit", "b.lit", "good one.lit"}));
    EXPECT_EQ(ReadFile(out + "/a.lit"), "converted from " + root / "in/tree/a.epub\n");
    EXPECT_TRUE(Entries(tmp).empty());

    const QJsonObject summary = ParseJson(outcome.out);
    const QJsonArray files = summary["files"].toArray();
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
    EXPECT_NE(plain.out.find("] converted " + good + " -> " + out + "/good one.lit"),
              std::string::npos);
    EXPECT_NE(plain.out.find("] failed " + bad), std::string::npos);
    EXPECT_EQ(lines[2].rfind("2 files: 1 converted, 1 failed", 0), 0u) << lines[2];

    // Quiet: nothing on stdout, the failures still on stderr.
    const CliOutcome quiet = Run({"-q", "-o", out, good, bad});
    EXPECT_EQ(quiet.status, 1);
    EXPECT_EQ(quiet.out, "");
    EXPECT_NE(quiet.err.find(bad), std::string::npos);
}

TEST_F(CliProgramTest, TerminalGetsAProgressBarInsteadOfLines) {
    const std::string book = root.WriteFile("in/book.epub");
    // script(1) gives the program a terminal as its standard output.
    std::string command =
        "script -qec " +
        ShellQuote(ShellQuote(kTestbed) + " -o " + ShellQuote(out) + " " + ShellQuote(book)) +
        " /dev/null > " + ShellQuote(root / "typescript");
    for (const auto& [name, value] : Environment()) {
        command = name + "=" + ShellQuote(value) + " " + command;
    }
    ASSERT_EQ(test::Shell(command), 0);
    const std::string shown = ReadFile(root / "typescript");
    EXPECT_NE(shown.find("\r[--------------------] 0/1 0:00  book.epub\x1b[K"), std::string::npos)
        << shown;
    EXPECT_EQ(shown.find("] converted "), std::string::npos);
    EXPECT_NE(shown.find("1 file: 1 converted, 0 failed"), std::string::npos);
}

TEST_F(CliProgramTest, ExtensionChoosesTheFilesTakenFromFolders) {
    root.WriteFile("in/a.epub");
    root.WriteFile("in/b.txt");
    root.WriteFile("in/c");
    struct Case {
        std::vector<std::string> option;
        std::vector<std::string> results;
    };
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
    // A folder without matching files is not a failure.
    const CliOutcome none = Run({"--extension", "pdf", "-o", out, in});
    EXPECT_EQ(none.status, 0);
    EXPECT_NE(none.err.find("No files added."), std::string::npos);
}

TEST_F(CliProgramTest, SourcesWithOneOutputNameNeverRunTogetherAndTheLaterStands) {
    const std::string first = root.WriteFile("in/x/book.epub");
    const std::string second = root.WriteFile("in/y/book.epub");
    const std::string other = root.WriteFile("in/z/other.epub");
    const CliOutcome outcome =
        Run({"-j", "2", "-o", out, first, second, other}, {{"FAKE_SLEEP", "0.5"}});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(ReadFile(out + "/book.lit"), "converted from " + second + "\n");

    const std::string book = "begin " + out + "/book.lit";
    const auto log = Lines(ReadFile(root / "log"));
    ASSERT_EQ(log.size(), 6u) << ReadFile(root / "log");
    std::vector<std::string> bookEvents;
    std::size_t otherBegin = log.size();
    std::size_t firstBookEnd = log.size();
    for (std::size_t i = 0; i < log.size(); ++i) {
        if (log[i].find("/book.lit") != std::string::npos) {
            bookEvents.push_back(log[i].substr(0, log[i].find(' ')));
            if (log[i].starts_with("end") && firstBookEnd == log.size()) {
                firstBookEnd = i;
            }
        } else if (log[i].starts_with("begin")) {
            otherBegin = i;
        }
    }
    EXPECT_EQ(bookEvents, (std::vector<std::string>{"begin", "end", "begin", "end"}));
    // The waiting source does not hold up the one behind it.
    EXPECT_LT(otherBegin, firstBookEnd) << ReadFile(root / "log");
}

TEST_F(CliProgramTest, StopSignalEndsConvertersAndRemovesTheConverter) {
    struct Case {
        std::string name;
        int signal;
    };
    for (const Case& c : {Case{"hang", SIGINT}, Case{"stubborn", SIGTERM}}) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(root / "pids");
        const std::string a = root.WriteFile("in/" + c.name + " 1.epub");
        const std::string b = root.WriteFile("in/" + c.name + " 2.epub");
        const std::string done = root.WriteFile("in/fine.epub");
        CliProcess process(kTestbed, {"-j", "2", "--json", "-o", out, a, b, done}, Environment(),
                           root.Path());
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (Lines(ReadFile(root / "pids")).size() < 2 &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        const auto pids = Lines(ReadFile(root / "pids"));
        ASSERT_EQ(pids.size(), 2u);
        ASSERT_EQ(::kill(process.Pid(), c.signal), 0);
        const CliOutcome outcome = process.Wait();

        EXPECT_FALSE(outcome.exited);
        EXPECT_EQ(outcome.signal, c.signal);
        for (const std::string& pid : pids) {
            errno = 0;
            EXPECT_EQ(::kill(std::stoi(pid), 0), -1) << "converter " << pid << " still runs";
            EXPECT_EQ(errno, ESRCH);
        }
        EXPECT_TRUE(Entries(tmp).empty());
        EXPECT_TRUE(Entries(out).empty());
        EXPECT_NE(outcome.err.find("stopped by SIG"), std::string::npos) << outcome.err;
        const QJsonObject summary = ParseJson(outcome.out);
        EXPECT_TRUE(summary["interrupted"].toBool());
        EXPECT_EQ(summary["converted"].toInt(), 0);
        for (const auto& file : summary["files"].toArray()) {
            EXPECT_EQ(Str(file.toObject()["status"]), "interrupted");
        }
    }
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
    test::TmpfsMount mount(noexec, "size=1m,noexec,mode=700");
    if (!mount.Mounted()) {
        GTEST_SKIP() << mount.Error();
    }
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
    const std::vector<Case> cases = {
        {{{"Option1", "False"}, {"Option2", "True"}}, 0, in + "/book.lit", ""},
        {{{"Option1", "True"}, {"Option2", "False"}, {"Text1", out + "/"}},
         0,
         out + "/book.lit",
         ""},
        {{{"Text1", out}}, 0, out + "/book.lit", ""},
        {{{"Text1", root / "gone"}}, 2, "", "Folder does not exist. Please select another folder."},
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
        const std::string before = ReadFile(root / "settings.ini");
        const CliOutcome outcome = Run({book});
        EXPECT_EQ(outcome.status, c.status);
        EXPECT_NE(outcome.err.find(c.stderrHas), std::string::npos) << outcome.err;
        if (!c.result.empty()) {
            EXPECT_TRUE(std::filesystem::exists(c.result));
            std::filesystem::remove(c.result);
        }
        EXPECT_TRUE(Entries(out).empty());
        // Read, never written.
        EXPECT_EQ(ReadFile(root / "settings.ini"), before);
    }
}

TEST_F(CliProgramTest, FilesThatCannotBeConvertedAreFailuresNotSuccesses) {
    const std::string book = root.WriteFile("in/book.epub");
    const std::string lit = root.WriteFile("in/old.lit", "precious");
    // An archive without a converter: nothing can start.
    auto environment = Environment("");
    const CliOutcome nothing =
        test::RunCliProgram(kTestbed, {"-o", out, book}, environment, root.Path());
    EXPECT_EQ(nothing.status, 1);
    EXPECT_NE(nothing.err.find("the converter could not be started"), std::string::npos)
        << nothing.err;
    EXPECT_TRUE(Entries(tmp).empty());

    // A result that would replace its own source is not made.
    const CliOutcome self = Run({"--beside", lit});
    EXPECT_EQ(self.status, 1);
    EXPECT_NE(self.err.find("would replace the file itself"), std::string::npos);
    EXPECT_EQ(ReadFile(lit), "precious");
}

}  // namespace
}  // namespace vellumar
