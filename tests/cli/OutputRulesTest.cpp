/*
 * Tests the output rules: how a result path is built from a source and an optional folder, when
 * writing it would overwrite the source, and how the converter's exit code, whether output exists
 * and its text become one failure message.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include "convert/ConversionRules.h"
#include "tests/support/TempDir.h"

namespace vellumar::ConversionRules {
namespace {

TEST(OutputRulesTest, ResultsAreNamedAfterTheirSources) {
    struct Case {
        std::string folder;  // "" = beside the source
        std::string source;
        std::string output;
    };
    // The part after the last dot becomes .lit, upper-case .EPUB included; names with no
    // extension, or only a leading dot, get .lit appended; doubled or trailing slashes in the
    // folder collapse, but a leading "//" stays.
    const std::vector<Case> cases = {
        {"/out", "/in/book.epub", "/out/book.lit"},
        {"/out/", "/in/book.epub", "/out/book.lit"},
        {"/out//deep", "/in/My.Book.epub", "/out/deep/My.Book.lit"},
        {"//server/share", "/in/README", "//server/share/README.lit"},
        {"/", "/in/.hidden", "/.hidden.lit"},
        {"", "/in/book.epub", "/in/book.lit"},
        {"", "/book.epub", "/book.lit"},
        {"", "/in/Ünï cödé.EPUB", "/in/Ünï cödé.lit"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder + " | " + c.source);
        EXPECT_EQ(c.folder.empty() ? OutputPathBeside(c.source) : OutputPathIn(c.folder, c.source),
                  c.output);
    }
}

TEST(OutputRulesTest, AResultNeverReplacesItsSource) {
    test::TempDir dir;
    const std::string lit = dir.WriteFile("book.lit");
    // The link names the same file by another path, so the check must compare resolved files, not
    // strings.
    ASSERT_EQ(::symlink(lit.c_str(), (dir / "link.lit").c_str()), 0);
    EXPECT_TRUE(WouldReplaceSource(lit, lit));
    EXPECT_TRUE(WouldReplaceSource(dir / "link.lit", lit));
    EXPECT_TRUE(WouldReplaceSource(dir / "./book.lit", lit));
    EXPECT_FALSE(WouldReplaceSource(dir.WriteFile("book.epub"), lit));
    // Two missing paths that differ do not count as one file.
    EXPECT_FALSE(WouldReplaceSource(dir / "missing.lit", dir / "other.lit"));
}

TEST(OutputRulesTest, FailuresAreExplainedByTheConvertersLastLine) {
    // Exit code 0 with output present gives no reason, whatever the text says.
    EXPECT_EQ(FailureReason(0, true, "anything\nError: x\n"), "");
    // Only the last non-blank line is kept, trimmed of spaces, tabs and \r, and appended after the
    // code.
    EXPECT_EQ(FailureReason(3, true, "1%\r\n  Error: damaged \r\n\n \t\n"),
              "the converter failed with code 3: Error: damaged");
    // A zero exit without an output file is still a failure.
    EXPECT_EQ(FailureReason(0, false, "Output saved"),
              "the converter wrote no output file: Output saved");
    // With no text, the message ends at the code.
    EXPECT_EQ(FailureReason(137, false, ""), "the converter failed with code 137");
}

}  // namespace
}  // namespace vellumar::ConversionRules
