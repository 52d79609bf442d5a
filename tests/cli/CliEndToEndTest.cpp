/*
 * Runs the built command-line program as a separate process on real books that a Python script
 * makes. PATH is empty, so the program can only use its own converter. One run converts a folder
 * holding two books and a broken file. It checks the results, the JSON summary, the error line,
 * and that the temporary folder is left empty. The other test runs the program under parallel, one
 * book per invocation.
 */
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <filesystem>
#include <string>

#include "tests/cli/CliProcess.h"
#include "tests/support/TempDir.h"

namespace vellumar {
namespace {

using test::ReadFile;
using test::ShellQuote;
using test::TempDir;

const std::string kProgram = VELLUMAR_PROGRAM_DIR "/vellumar-cli";

// Makes an EPUB at `relative` below dir with the given title and one fixed sentence of text,
// creating parent folders first. The returned path is what the tests pass as a source.
std::string MakeBook(const TempDir& dir, const std::string& relative, const std::string& title) {
    const std::string path = dir / relative;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    EXPECT_EQ(
        test::Shell("python3 " +
                    ShellQuote(VELLUMAR_SOURCE_DIR "/tests/convert/fakes/deploy-make-epub.py") +
                    " " + ShellQuote(path) + " " + ShellQuote(title) + " 'Once upon a time.'"),
        0);
    return path;
}

// Only the leading signature is checked, not the rest of the file.
bool IsLitFile(const std::string& path) {
    return ReadFile(path).starts_with("ITOLITLS");
}

class CliEndToEndTest : public ::testing::Test {
  protected:
    // Nothing on PATH: the program's own converter does the work, and calibre
    // is out of its reach.
    std::map<std::string, std::string> Environment() const {
        // TEMP is watched by the tests: every run must leave it empty.
        return {{"TEMP", tmp}, {"XDG_CONFIG_HOME", root / "config"}, {"PATH", emptyPath}};
    }
    TempDir root{"vellumar-cli-e2e"};
    std::string tmp = root.MakeDir("tmp");
    // PATH names a real folder that exists but holds nothing, and its name contains spaces.
    std::string emptyPath = root.MakeDir("nothing on the path");
};

TEST_F(CliEndToEndTest, RealConverterConvertsBooksAndReportsTheBrokenOne) {
    const std::string first = MakeBook(root, "books/Ünïcode book.epub", "Unicode");
    const std::string second = MakeBook(root, "books/second.epub", "Second");
    const std::string broken = root.WriteFile("books/broken.epub", "this is no zip archive");
    const std::string out = root.MakeDir("out dir");

    const test::CliOutcome outcome = test::RunCliProgram(
        kProgram, {"-j", "2", "--json", "-o", out, root / "books"}, Environment(), root.Path());
    ASSERT_TRUE(outcome.exited) << outcome.err;
    // One failed file out of three must make the whole run end with status 1, while the other two
    // still convert.
    EXPECT_EQ(outcome.status, 1) << outcome.err;
    EXPECT_TRUE(IsLitFile(out + "/Ünïcode book.lit"));
    EXPECT_TRUE(IsLitFile(out + "/second.lit"));
    EXPECT_FALSE(std::filesystem::exists(out + "/broken.lit"));
    EXPECT_TRUE(std::filesystem::is_empty(tmp));

    const QJsonObject summary =
        QJsonDocument::fromJson(QByteArray::fromStdString(outcome.out)).object();
    EXPECT_EQ(summary["converted"].toInt(), 2);
    EXPECT_EQ(summary["failed"].toInt(), 1);
    // Entries are matched by source: only the broken file is failed, and only it carries an error
    // text.
    for (const auto& value : summary["files"].toArray()) {
        const QJsonObject file = value.toObject();
        const bool isBroken = file["source"].toString().toStdString() == broken;
        EXPECT_EQ(file["status"].toString(), isBroken ? "failed" : "converted");
        EXPECT_EQ(file["error"].toString().isEmpty(), !isBroken);
    }
    EXPECT_NE(outcome.err.find(broken + ": the converter failed with code"), std::string::npos)
        << outcome.err;

    // calibre reads our result back (its ebook-meta fails on any LIT file
    // without a cover, its own included, so the text is what is compared).
    const std::string text = root / "back.txt";
    // This step runs ebook-convert from the test's own shell, not from the program under test, so
    // it needs that program on the test machine's PATH.
    ASSERT_EQ(test::Shell("ebook-convert " + ShellQuote(out + "/second.lit") + " " +
                          ShellQuote(text) + " >/dev/null 2>&1"),
              0);
    EXPECT_NE(ReadFile(text).find("Once upon a time."), std::string::npos) << ReadFile(text);
}

// The local form of the command the README shows for several machines.
TEST_F(CliEndToEndTest, GnuParallelSpreadsBooksOverSeveralRuns) {
    for (const char* name : {"one", "two", "three", "four"}) {
        MakeBook(root, std::string("books/") + name + ".epub", name);
    }
    // The program's folder goes before the inherited PATH, and each book is passed as {} with
    // --beside, so every result lands next to its source in the books folder.
    const std::string command =
        "cd " + ShellQuote(root / "books") + " && TEMP=" + ShellQuote(tmp) +
        " PATH=" + ShellQuote(VELLUMAR_PROGRAM_DIR) +
        ":\"$PATH\" parallel --will-cite -j 2 vellumar-cli -q --engine native --beside {} "
        "::: *.epub";
    EXPECT_EQ(test::Shell(command), 0);
    for (const char* name : {"one", "two", "three", "four"}) {
        EXPECT_TRUE(IsLitFile(root / (std::string("books/") + name + ".lit"))) << name;
    }
    EXPECT_TRUE(std::filesystem::is_empty(tmp));

    // A book that fails makes parallel fail too.
    root.WriteFile("books/junk.epub", "junk");
    // The same command, run again over all five books, must now exit nonzero.
    EXPECT_NE(test::Shell(command), 0);
}

}  // namespace
}  // namespace vellumar
