/*
 * Checks how the command line is read: paths are made absolute against a given folder, Qt's own
 * options are passed over, and one action is chosen among window, help, version and usage error.
 * It also checks the test for a display. Named files are then fed into a loaded window the way a
 * drop feeds them. Last, the real program is started in a controlled environment to check its
 * output and exit status for help, version, a bad option and a missing display.
 */
#include "app/CommandLine.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <string>
#include <vector>

#include "tests/app/WindowFixture.h"

namespace vellumar {
namespace {

using CommandLine::Parse;
using Action = CommandLine::Parsed::Action;
using Args = std::vector<std::string>;

TEST(CommandLineTest, ReadsPathsAndOptions) {
    struct Case {
        Args arguments;
        Action action;
        Args paths;
    };
    // Relative paths resolve against /home/r, so "../old/" becomes "/home/old/" with its slash
    // kept. After "--" every argument is a path. --version or -h wins wherever it stands, and a
    // usage error still keeps the paths it read.
    const Case cases[] = {
        {{}, Action::kOpenWindow, {}},
        {{"book.epub", "/shelf", "../old/"},
         Action::kOpenWindow,
         {"/home/r/book.epub", "/shelf", "/home/old/"}},
        {{"--", "--help", "-x.epub"}, Action::kOpenWindow, {"/home/r/--help", "/home/r/-x.epub"}},
        {{"a.epub", "--version", "--bogus"}, Action::kVersion, {}},
        {{"-style", "fusion", "-h"}, Action::kHelp, {}},
        {{"--bogus", "a.epub"}, Action::kUsageError, {"/home/r/a.epub"}},
        {{"-"}, Action::kOpenWindow, {"/home/r/-"}},
        // Qt's own options, read before Qt takes them: their values are no paths.
        {{"-style", "fusion", "a.epub", "--platform=offscreen", "-reverse", "b"},
         Action::kOpenWindow,
         {"/home/r/a.epub", "/home/r/b"}},
        {{"-reverse=yes"}, Action::kUsageError, {}},
        {{"-platformx", "a"}, Action::kUsageError, {"/home/r/a"}},
    };
    for (const Case& c : cases) {
        const CommandLine::Parsed parsed = Parse(c.arguments, "/home/r");
        EXPECT_EQ(parsed.action, c.action) << testing::PrintToString(c.arguments);
        EXPECT_EQ(parsed.paths, c.paths) << testing::PrintToString(c.arguments);
    }
    EXPECT_EQ(Parse({"--bogus"}, "/").error, "unrecognized option '--bogus'");
}

TEST(CommandLineTest, AWindowNeedsADisplayOrAPlatform) {
    struct Case {
        Args arguments;
        const char* platform;
        const char* display;
        const char* wayland;
        bool missing;
    };
    // A display counts as missing when every source is absent or empty. Any one of the platform,
    // DISPLAY or WAYLAND_DISPLAY values, a -platform argument or --display is enough. A
    // "-platform" after "--" is a path and counts for nothing.
    const Case cases[] = {
        {{}, nullptr, nullptr, nullptr, true},
        {{}, "", "", "", true},
        {{}, nullptr, ":0", nullptr, false},
        {{}, nullptr, nullptr, "wayland-0", false},
        {{}, "offscreen", nullptr, nullptr, false},
        {{"-platform", "offscreen"}, nullptr, nullptr, nullptr, false},
        {{"--display=:1"}, nullptr, nullptr, nullptr, false},
        {{"--", "-platform"}, nullptr, nullptr, nullptr, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(
            !CommandLine::MissingDisplay(c.arguments, c.platform, c.display, c.wayland).empty(),
            c.missing)
            << testing::PrintToString(c.arguments);
    }
}

TEST(CommandLineTest, NamedFilesAndFoldersFillTheListAsADropDoes) {
    test::LoadedWindow window;
    const test::TempDir& dir = window.Dir();
    dir.WriteFile("shelf/a.epub");
    dir.WriteFile("shelf/deeper/b.txt");
    dir.WriteFile("single.epub");
    dir.MakeDir("empty");
    // A folder whose only file has a leading tilde counts as holding no file, as the expected rows
    // below show.
    dir.WriteFile("hidden/~lock.epub");
    // Parsed against the temporary folder, so each name resolves inside it.
    const auto parsed =
        Parse({"shelf", "single.epub", "missing.epub", "empty", "hidden"}, dir / "");
    // AddNamed is handed the list's row count and the window's drop handler; the reasons come back
    // in the order the names were given.
    const std::vector<std::string> notAdded = CommandLine::AddNamed(
        parsed.paths, [&] { return window.Form().ListView1().Count(); },
        [&](const std::vector<std::string>& paths) { window.Form().ListView1_OLEDragDrop(paths); });
    // What added nothing is named with the reason, not left for the user to notice.
    ASSERT_EQ(notAdded.size(), 3u);
    EXPECT_EQ(notAdded[0], dir / "missing.epub" + ": no such file or folder");
    EXPECT_TRUE(notAdded[1].starts_with(dir / "empty" + ": the folder holds no file"))
        << notAdded[1];
    EXPECT_TRUE(notAdded[2].starts_with(dir / "hidden" + ": the folder holds no file"))
        << notAdded[2];
    // The text heads the reasons with their count and puts each one on a line of its own.
    const std::string text = CommandLine::NotAddedText(notAdded);
    EXPECT_TRUE(text.starts_with("Not added to the list (3):\n" + notAdded[0] + "\n")) << text;
    std::vector<std::string> rows;
    for (int row = 1; row <= window.Form().ListView1().Count(); ++row) {
        rows.push_back(window.Form().ListView1().Text(row));
    }
    // Subfolders are scanned too, and a file with another extension inside a named folder is
    // listed.
    EXPECT_EQ(rows, (std::vector<std::string>{dir / "shelf/a.epub", dir / "shelf/deeper/b.txt",
                                              dir / "single.epub"}));
}

// The real program: --help and --version need no display, and a wrong option
// ends it before any window opens.
struct Outcome {
    int exitCode;
    std::string out;
    std::string err;
};

// An empty `platform` leaves QT_QPA_PLATFORM unset; `display`, when given, is DISPLAY.
Outcome RunProgram(const QStringList& arguments, const QString& platform,
                   const QString& display = {}) {
    // The host's display and platform variables are removed first, so only the values given here
    // decide whether a display exists.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    if (!platform.isEmpty()) {
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
    }
    if (!display.isEmpty()) {
        environment.insert(QStringLiteral("DISPLAY"), display);
    }
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(VELLUMAR_WINDOW_PROGRAM), arguments);
    EXPECT_TRUE(process.waitForFinished(30000));
    // A run that does not end normally, such as one ended by Qt's abort, reports -1 instead of an
    // exit code.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            process.readAllStandardOutput().toStdString(),
            process.readAllStandardError().toStdString()};
}

TEST(CommandLineTest, HelpAndVersionAnswerWithoutADisplay) {
    // xcb with no DISPLAY cannot connect, so a zero exit shows that --version answers before any
    // window is set up; -h below is checked the same way.
    const Outcome version = RunProgram({QStringLiteral("--version")}, QStringLiteral("xcb"));
    EXPECT_EQ(version.exitCode, 0) << version.err;
    // rfind at position 0 returns 0 only when the output starts with the text.
    EXPECT_EQ(version.out.rfind("vellumar (Vellumar) ", 0), 0u) << version.out;
    EXPECT_NE(version.out.find("GPLv3+"), std::string::npos);
    EXPECT_NE(version.out.find("NO WARRANTY"), std::string::npos);

    const Outcome help = RunProgram({QStringLiteral("-h")}, QStringLiteral("xcb"));
    EXPECT_EQ(help.exitCode, 0) << help.err;
    EXPECT_EQ(help.out.rfind("Usage: vellumar [OPTION]... [FILE|FOLDER]...\n", 0), 0u);
    EXPECT_NE(help.out.find("\nReport bugs to: "), std::string::npos);
}

// One line on stderr, and an exit status instead of Qt's abort (-1 here).
void ExpectOneLine(const Outcome& run, int exitCode, const std::string& says) {
    EXPECT_EQ(run.exitCode, exitCode) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(run.err.starts_with("vellumar: ")) << run.err;
    // The first newline must be the last character, so the output is exactly one line and ends
    // with a newline.
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "more than one line: " << run.err;
    EXPECT_NE(run.err.find(says), std::string::npos) << run.err;
}

TEST(CommandLineTest, AnUnknownOptionIsAUsageErrorEvenWithoutADisplay) {
    // The option is refused with status 2 both with a platform that works and with one that cannot
    // connect.
    ExpectOneLine(RunProgram({QStringLiteral("--frobnicate")}, QStringLiteral("offscreen")), 2,
                  "unrecognized option '--frobnicate'");
    ExpectOneLine(RunProgram({QStringLiteral("--frobnicate")}, QStringLiteral("xcb")), 2,
                  "unrecognized option '--frobnicate'");
}

TEST(CommandLineTest, NoDisplayIsOneLineAndExitStatusOne) {
    // No platform and no display at all gives status 1 and its own message.
    ExpectOneLine(RunProgram({}, {}), 1, "no display to open the window on");
    // A display that is named but cannot be reached: Qt gives up, we say why.
    ExpectOneLine(
        RunProgram({QStringLiteral("book.epub")}, QStringLiteral("xcb"), QStringLiteral(":4711")),
        1, "cannot open the window: ");
}

}  // namespace
}  // namespace vellumar
