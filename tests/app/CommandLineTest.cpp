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
    };
    for (const Case& c : cases) {
        const CommandLine::Parsed parsed = Parse(c.arguments, "/home/r");
        EXPECT_EQ(parsed.action, c.action) << testing::PrintToString(c.arguments);
        EXPECT_EQ(parsed.paths, c.paths) << testing::PrintToString(c.arguments);
    }
    EXPECT_EQ(Parse({"--bogus"}, "/").error, "unrecognized option '--bogus'");
}

TEST(CommandLineTest, NamedFilesAndFoldersFillTheListAsADropDoes) {
    test::LoadedWindow window;
    const test::TempDir& dir = window.Dir();
    dir.WriteFile("shelf/a.epub");
    dir.WriteFile("shelf/deeper/b.txt");
    dir.WriteFile("single.epub");
    const auto parsed = Parse({"shelf", "single.epub", "missing.epub"}, dir / "");
    window.Form().ListView1_OLEDragDrop(parsed.paths);
    std::vector<std::string> rows;
    for (int row = 1; row <= window.Form().ListView1().Count(); ++row) {
        rows.push_back(window.Form().ListView1().Text(row));
    }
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

Outcome RunProgram(const QStringList& arguments, const QString& platform) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(VELLUMAR_WINDOW_PROGRAM), arguments);
    EXPECT_TRUE(process.waitForFinished(30000));
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            process.readAllStandardOutput().toStdString(),
            process.readAllStandardError().toStdString()};
}

TEST(CommandLineTest, HelpAndVersionAnswerWithoutADisplay) {
    const Outcome version = RunProgram({QStringLiteral("--version")}, QStringLiteral("xcb"));
    EXPECT_EQ(version.exitCode, 0) << version.err;
    EXPECT_EQ(version.out.rfind("vellumar (Vellumar) ", 0), 0u) << version.out;
    EXPECT_NE(version.out.find("GPLv3+"), std::string::npos);
    EXPECT_NE(version.out.find("NO WARRANTY"), std::string::npos);

    const Outcome help = RunProgram({QStringLiteral("-h")}, QStringLiteral("xcb"));
    EXPECT_EQ(help.exitCode, 0) << help.err;
    EXPECT_EQ(help.out.rfind("Usage: vellumar [OPTION]... [FILE|FOLDER]...\n", 0), 0u);
    EXPECT_NE(help.out.find("\nReport bugs to: "), std::string::npos);
}

TEST(CommandLineTest, AnUnknownOptionIsAUsageError) {
    const Outcome run = RunProgram({QStringLiteral("--frobnicate")}, QStringLiteral("offscreen"));
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("unrecognized option '--frobnicate'"), std::string::npos) << run.err;
}

}  // namespace
}  // namespace vellumar
