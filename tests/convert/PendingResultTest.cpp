/*
 * Tests the naming, creation, commit and cleanup of pending results. PendingResultName builds a
 * hidden name beside the output: a dot, the output's stem, the given token, ".part" and the
 * output's extension, cut so the file name fits in 255 bytes. A PendingResult creates its empty
 * temporary file in the output's folder as it is constructed. Commit puts that file in place of
 * the output and returns "" on success, or a message if it cannot. A result dropped without Commit
 * leaves no file behind. Construction also deletes unlocked leftovers of earlier runs for the same
 * output.
 */
#include "convert/PendingResult.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "base/RuntimeError.h"
#include "base/UniqueFd.h"
#include "files/Main.h"
#include "tests/support/TempDir.h"

namespace vellumar {
namespace {

using test::ReadFile;
using test::TempDir;

// The third case has a 251-byte stem, so a whole name would be 1 + 251 + 16 = 268 bytes and must
// be cut. The fourth is 125 two-byte characters (250 bytes), where a cut could fall inside a
// character.
TEST(PendingResultName, StaysBesideTheResultEndsInLitAndFitsOneName) {
    const std::string accent = "\xc3\xa9";  // two bytes
    struct Case {
        std::string output;
        std::string expected;  // "" when only the length is checked
    } cases[] = {
        {"/out/My.Book.lit", "/out/.My.Book.abcdef.part.lit"},
        {"/out/README.lit", "/out/.README.abcdef.part.lit"},
        {"/out/" + std::string(251, 'x') + ".lit", ""},
        {"/out/" +
             [&] {
                 std::string s;
                 for (int i = 0; i < 125; ++i) {
                     s += accent;
                 }
                 return s;
             }() +
             ".lit",
         ""},
    };
    for (const Case& c : cases) {
        const std::string name = PendingResultName(c.output, "abcdef");
        if (!c.expected.empty()) {
            EXPECT_EQ(name, c.expected);
        }
        // The 255-byte limit is checked on the file name alone, not on the whole path.
        const std::string file = Main::FileNamePart(name);
        EXPECT_LE(file.size(), 255u) << file;
        EXPECT_TRUE(name.starts_with("/out/.")) << name;
        EXPECT_TRUE(name.ends_with(".abcdef.part.lit")) << name;
        // A cut never splits a character.
        const std::string stem = file.substr(1, file.size() - 1 - 16);
        EXPECT_NE(static_cast<unsigned char>(stem.back()), 0xC3u) << name;
    }
}

TEST(PendingResult, OnlyACompleteResultTakesTheName) {
    TempDir dir;
    const std::string output = dir.WriteFile("out/book.lit", "old");
    {
        PendingResult result(output);
        EXPECT_EQ(Main::FolderPart(result.TempPath()), dir / "out/");
        // The temporary file exists from construction on, but it holds no bytes yet.
        EXPECT_FALSE(result.HasContent());  // reserved, empty
        dir.WriteFile("out/" + Main::FileNamePart(result.TempPath()), "new");
        EXPECT_TRUE(result.HasContent());
        // An empty string from Commit means the result took the output's name, replacing "old".
        EXPECT_EQ(result.Commit(), "");
    }
    EXPECT_EQ(ReadFile(output), "new");
    {
        // No Commit here, so leaving the scope must remove the half-written file and keep "new".
        PendingResult abandoned(output);
        dir.WriteFile("out/" + Main::FileNamePart(abandoned.TempPath()), "half");
    }
    EXPECT_EQ(ReadFile(output), "new");
    // ls -A also lists hidden names, so a bare "book.lit" proves no temporary file is left.
    EXPECT_EQ(test::Shell("test \"$(ls -A " + test::ShellQuote(dir / "out") + ")\" = book.lit"), 0);
    // A result that cannot take its name (a folder stands there) is removed.
    const std::string blocked = dir.MakeDir("out/folder.lit");
    PendingResult result(blocked);
    dir.WriteFile("out/" + Main::FileNamePart(result.TempPath()), "new");
    // Failure comes back as a message, not as an exception.
    EXPECT_NE(result.Commit().find("could not be put in place"), std::string::npos);
    // tr joins the names with a trailing space. The listing shows the temporary file gone and the
    // blocking folder kept.
    EXPECT_EQ(test::Shell("test \"$(ls -A " + test::ShellQuote(dir / "out") +
                          " | tr '\\n' ' ')\" = 'book.lit folder.lit '"),
              0);

    // With no folder to create the temporary file in, the constructor throws.
    EXPECT_THROW(PendingResult(dir / "missing/book.lit"), RuntimeError);
}

TEST(PendingResult, TemporaryFilesOfKilledRunsGoWhenTheirNameIsNextUsed) {
    TempDir dir;
    const std::string output = dir / "out/book.lit";
    // Leftovers match only a hidden ".book.<six characters>.part.lit". The three "others" each
    // break one part of that pattern: the stem, a five-character token, or the leading dot.
    const std::string abandoned = dir.WriteFile("out/.book.Ab12Cd.part.lit", "half");
    const std::string inUse = dir.WriteFile("out/.book.Zz9yX8.part.lit", "being written");
    const std::string others[] = {
        dir.WriteFile("out/.other.Ab12Cd.part.lit", "another result's"),
        dir.WriteFile("out/.book.Ab12C.part.lit", "not our pattern"),
        dir.WriteFile("out/book.Ab12Cd.part.lit", "not hidden: not ours"),
    };
    // An exclusive flock marks the file as being written by a live run, so the constructor must
    // skip it.
    const UniqueFd holder(::open(inUse.c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_EQ(::flock(holder.Get(), LOCK_EX | LOCK_NB), 0);

    PendingResult result(output);

    EXPECT_FALSE(std::filesystem::exists(abandoned));
    EXPECT_EQ(ReadFile(inUse), "being written");
    for (const std::string& other : others) {
        EXPECT_TRUE(std::filesystem::exists(other)) << other;
    }
    // Its own temporary file is held, so a second result of the name leaves it.
    PendingResult second(output);
    EXPECT_TRUE(std::filesystem::exists(result.TempPath()));
}

}  // namespace
}  // namespace vellumar
