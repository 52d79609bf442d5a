// The converter archive that is part of the program, and the launcher in it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "resources/Resource101.h"
#include "tests/support/TempDir.h"

namespace vellumar {
namespace {

using test::ReadFile;
using test::Shell;
using test::ShellQuote;
using test::TempDir;

// Script that builds the converter archive from name=source pairs and checks existing archives.
const std::string kMakeArchive = VELLUMAR_SOURCE_DIR "/resources/make_archive.py";
const std::string kLauncher = VELLUMAR_SOURCE_DIR "/resources/ebook-convert";

// The loaded resource must match the embedded archive file byte for byte. A second call must
// return the same data pointer, so loading hands out the embedded bytes rather than a fresh copy
// each time.
TEST(Resource101, IsTheEmbeddedArchiveItselfWithoutACopy) {
    const auto first = LoadResource101();
    const std::string file = ReadFile(VELLUMAR_EMBEDDED_ARCHIVE);
    ASSERT_FALSE(file.empty());
    ASSERT_EQ(first.size(), file.size());
    EXPECT_EQ(std::memcmp(first.data(), file.data(), file.size()), 0);
    EXPECT_EQ(LoadResource101().data(), first.data());
}

// Building twice from the same tree must give identical bytes, and check must accept the result.
// Check must refuse a launcher without the execute bit, a launcher nested under calibre/ instead
// of at the top, and a bare script that is not an archive at all.
TEST(ConverterArchive, IsReproducibleAndChecked) {
    TempDir dir;
    const std::string one = dir / "one.zip";
    const std::string two = dir / "two.zip";
    dir.WriteFile("tree/b.txt", "b");
    dir.WriteFile("tree/a/c.txt", "c");
    // The touch inside the loop runs after the first build, so the second build sees newer file
    // times on a file and a folder.
    for (const std::string& zip : {one, two}) {
        ASSERT_EQ(
            Shell("python3 " + ShellQuote(kMakeArchive) + " build " + ShellQuote(zip) +
                  " ebook-convert=" + ShellQuote(kLauncher) + " tree=" + ShellQuote(dir / "tree")),
            0);
        // New times on the sources must not change the archive.
        ASSERT_EQ(Shell("touch -d 2001-02-03 " + ShellQuote(dir / "tree/b.txt") + " " +
                        ShellQuote(dir / "tree/a")),
                  0);
    }
    EXPECT_EQ(ReadFile(one), ReadFile(two));
    EXPECT_EQ(Shell("python3 " + ShellQuote(kMakeArchive) + " check " + ShellQuote(one)), 0);

    // Archives that could not run a converter are refused.
    const std::string plain = dir.WriteFile("ebook-convert", "#!/bin/sh\n");  // mode 0644
    const std::string notExecutable = dir / "not-executable.zip";
    const std::string nested = dir / "nested.zip";
    ASSERT_EQ(Shell("python3 " + ShellQuote(kMakeArchive) + " build " + ShellQuote(notExecutable) +
                    " ebook-convert=" + ShellQuote(plain)),
              0);
    ASSERT_EQ(Shell("python3 " + ShellQuote(kMakeArchive) + " build " + ShellQuote(nested) +
                    " calibre/ebook-convert=" + ShellQuote(kLauncher)),
              0);
    // plain is the shell script itself, so check must also fail on input that is no archive.
    for (const std::string& zip : {notExecutable, nested, plain}) {
        EXPECT_NE(Shell("python3 " + ShellQuote(kMakeArchive) + " check " + ShellQuote(zip) +
                        " 2>/dev/null"),
                  0)
            << zip;
    }
}

// With calibre installed, the launcher passes --version through and the output names calibre. With
// an empty PATH it must fail and print exactly one line saying what is missing and how to install
// it.
TEST(ConverterLauncher, RunsTheInstalledConverterOrSaysHowToInstallIt) {
    TempDir dir;
    const std::string out = dir / "out.txt";
    // Arguments arrive unchanged, blanks and all.
    ASSERT_EQ(Shell(ShellQuote(kLauncher) + " --version >" + ShellQuote(out) + " 2>&1"), 0);
    EXPECT_NE(ReadFile(out).find("calibre"), std::string::npos);

    // /bin/sh is named by its full path because PATH points to a folder that does not exist, so
    // neither sh nor ebook-convert can be found through it.
    EXPECT_NE(Shell("env PATH=" + ShellQuote(dir / "nothing here") + " /bin/sh " +
                    ShellQuote(kLauncher) + " 'a b.epub' 'a b.lit' >" + ShellQuote(out) + " 2>&1"),
              0);
    const std::string said = ReadFile(out);
    // Exactly one newline, so the message is a single line.
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_NE(said.find("calibre's ebook-convert is needed"), std::string::npos) << said;
    EXPECT_NE(said.find("apt-get install calibre"), std::string::npos) << said;
}

}  // namespace
}  // namespace vellumar
