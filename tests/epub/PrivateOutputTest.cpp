// Our converter told that its output name is a front end's private temporary
// file (VELLUMAR_PRIVATE_OUTPUT): it writes that file itself, makes no name of
// its own beside it that a stop could leave behind, and leaves the file empty
// when it fails.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <random>
#include <string>
#include <vector>

#include "ZipWriter.h"
#include "tests/support/TempDir.h"
#include "tests/support/TmpfsMount.h"

namespace vellumar::epub::test {
namespace {

using vellumar::test::FileNames;
using vellumar::test::ReadFile;
using vellumar::test::Shell;
using vellumar::test::ShellQuote;
using vellumar::test::TempDir;

// Words of letters at random: text that LZX cannot pack into a small file.
std::string RandomText(std::size_t size) {
    std::mt19937 generator(7);
    std::uniform_int_distribution<int> letter('a', 'z');
    std::string text(size, ' ');
    for (std::size_t i = 0; i < size; ++i) {
        if (i % 7 != 6) {
            text[i] = char(letter(generator));
        }
    }
    return text;
}

TEST(PrivateOutputTest, ConverterWritesTheGivenFileItselfAndEmptiesItOnFailure) {
    TempDir dir("epub-private");
    ::chmod(dir.Path().c_str(), 0755);
    const std::string small = dir / "small.epub";
    const std::string large = dir / "large.epub";
    ASSERT_TRUE(WriteZip(small, MinimalEpub("<p>Fine.</p>")));
    ASSERT_TRUE(WriteZip(large, MinimalEpub("<p>" + RandomText(300000) + "</p>")));
    const std::string temporary = ".book.Ab12Cd.part.lit";

    // A folder where the converter, run as another user, may write the file
    // it is given but make no other name: only writing in place succeeds.
    const std::string locked = dir.MakeDir("locked");
    const std::string lockedFile = dir.WriteFile("locked/" + temporary, "");
    ::chmod(lockedFile.c_str(), 0666);
    EXPECT_EQ(vellumar::test::RunUnprivileged([&] {
                  return Shell(
                      "VELLUMAR_PRIVATE_OUTPUT=1 " VELLUMAR_CONVERTER_PROGRAM " --engine native " +
                      ShellQuote(small) + " " + ShellQuote(lockedFile) + " >/dev/null 2>&1");
              }),
              0);
    EXPECT_EQ(FileNames(locked), std::vector<std::string>{temporary});
    EXPECT_EQ(ReadFile(lockedFile).substr(0, 8), "ITOLITLS");

    // A disk too small for the result: the file is left, and left empty.
    const std::string full = dir.MakeDir("full");
    vellumar::test::TmpfsMount disk(full, "size=64k");
    if (!disk.Mounted()) {
        GTEST_SKIP() << disk.Error();
    }
    const std::string fullFile = dir.WriteFile("full/" + temporary, "");
    EXPECT_EQ(Shell("VELLUMAR_PRIVATE_OUTPUT=1 " VELLUMAR_CONVERTER_PROGRAM " --engine native " +
                    ShellQuote(large) + " " + ShellQuote(fullFile) + " >/dev/null 2>&1"),
              1);
    EXPECT_EQ(FileNames(full), std::vector<std::string>{temporary});
    EXPECT_EQ(ReadFile(fullFile), "");
}

}  // namespace
}  // namespace vellumar::epub::test
