/*
 * Tests the INI-backed settings store against real files and a helper program built with the
 * tests. It covers defaults for missing keys and round trips of texts with INI-special characters.
 * It also covers reads that see other processes' writes, concurrent writers, the per-user file
 * under XDG_CONFIG_HOME, and access errors on denied files.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "base/RuntimeError.h"
#include "settings/QtSettingsStore.h"
#include "tests/support/TempDir.h"

namespace vellumar {
namespace {

using test::ReadFile;
using test::Shell;
using test::ShellQuote;
using test::TempDir;

// As the tests below expect, the helper's "write FILE PREFIX N" leaves keys PREFIX0..PREFIX(N-1)
// holding "value 0".."value N-1". Its "default-file" prints the user store's path.
const std::string kTool = VELLUMAR_SETTINGS_TOOL;

TEST(QtSettingsStore, MissingKeysGiveTheDefaultAndTextsComeBackUnchanged) {
    TempDir dir;
    QtSettingsStore store(dir / "Korvane.ini");
    EXPECT_EQ(store.Read("Option1", "1"), "1");
    EXPECT_EQ(store.Read("LastFolder", ""), "");

    const std::vector<std::string> texts = {"",
                                            "/home/ann/Books/",
                                            "C:\\Books\\",
                                            "a, b",
                                            "@Invalid()",
                                            " padded ",
                                            "Bücher – 本/",
                                            "semi;colon",
                                            "quote\"mark",
                                            "key=value",
                                            "#not a note",
                                            "line\nbreak",
                                            "50%"};
    // Each text is written over the same key and read straight back, covering separators, quotes,
    // comment marks, a line break and a percent sign.
    for (const std::string& text : texts) {
        store.Write("Text1", text);
        EXPECT_EQ(store.Read("Text1", "default"), text) << text;
    }
    // The group is the program's section; the file is a plain INI file.
    EXPECT_NE(ReadFile(dir / "Korvane.ini").find("[Vellumar]"), std::string::npos);
}

TEST(QtSettingsStore, EachReadSeesWhatAnotherProcessWrote) {
    TempDir dir;
    const std::string file = dir / "Korvane.ini";
    QtSettingsStore store(file);
    store.Write("value0", "ours");
    EXPECT_EQ(store.Read("value0", ""), "ours");
    ASSERT_EQ(Shell(ShellQuote(kTool) + " write " + ShellQuote(file) + " value 3"), 0);
    // The store was not reopened, so this read picks up the file as changed on disk: value0 now
    // holds what the helper wrote.
    EXPECT_EQ(store.Read("value0", ""), "value 0");
    EXPECT_EQ(store.Read("value2", ""), "value 2");
}

TEST(QtSettingsStore, TwoProcessesWritingAtOnceLoseNothing) {
    TempDir dir;
    const std::string file = dir / "Korvane.ini";
    const int count = 200;
    const std::string writer = ShellQuote(kTool) + " write " + ShellQuote(file);
    // Both writers run at once, each writing 200 keys under its own prefix. All 400 must be
    // present afterwards, with "lost" as the default that marks a missing key.
    ASSERT_EQ(Shell(writer + " a " + std::to_string(count) + " & " + writer + " b " +
                    std::to_string(count) + " & wait"),
              0);
    QtSettingsStore store(file);
    for (int i = 0; i < count; ++i) {
        ASSERT_EQ(store.Read("a" + std::to_string(i), "lost"), "value " + std::to_string(i));
        ASSERT_EQ(store.Read("b" + std::to_string(i), "lost"), "value " + std::to_string(i));
    }
}

TEST(QtSettingsStore, UserStoreIsKorvaneIniInTheConfigurationFolder) {
    TempDir dir;
    const std::string out = dir / "out.txt";
    ASSERT_EQ(Shell("XDG_CONFIG_HOME=" + ShellQuote(dir.Path()) + " " + ShellQuote(kTool) +
                    " default-file > " + ShellQuote(out)),
              0);
    EXPECT_EQ(ReadFile(out), dir.Path() + "/Korvane.ini\n");
}

TEST(QtSettingsStore, DeniedFilesRaiseAccessErrors) {
    TempDir dir;
    const std::string locked = dir.MakeDir("locked");
    // The store is made while the file is still readable; the permissions set next give only the
    // owner read and write access to the file.
    QtSettingsStore secret(dir.WriteFile("locked/Korvane.ini", "[Vellumar]\nText1=/x/\n"));
    ::chmod((locked + "/Korvane.ini").c_str(), 0600);
    ::chmod(locked.c_str(), 0755);
    ::chmod(dir.Path().c_str(), 0755);
    // Only the folder's owner (root in CI) may read or write here.
    const int result = test::RunUnprivileged([&] {
        // Counts the calls that raise the path/file access error; both the read and the write must
        // raise it.
        int failures = 0;
        try {
            secret.Read("Text1", "");
        } catch (const RuntimeError& e) {
            failures += e.Number() == err::kPathFileAccess ? 1 : 0;
        }
        try {
            secret.Write("Text1", "/y/");
        } catch (const RuntimeError& e) {
            failures += e.Number() == err::kPathFileAccess ? 1 : 0;
        }
        return failures;
    });
    EXPECT_EQ(result, 2);
    // Back as the owner, the old value is intact, so the denied write changed nothing.
    EXPECT_EQ(secret.Read("Text1", ""), "/x/");
}

}  // namespace
}  // namespace vellumar
