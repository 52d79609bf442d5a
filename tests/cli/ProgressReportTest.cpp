#include <gtest/gtest.h>

#include "cli/ProgressReport.h"
#include "cli/TerminalText.h"

namespace vellumar::cli {
namespace {

TEST(ProgressReportTest, BarShowsCountCurrentFilesTimeAndEstimate) {
    EXPECT_EQ(BarLine(5, 20, {"a.epub", "b.epub"}, 65.0, 200),
              "[#####---------------] 5/20 1:05 ~3:15 left  a.epub, b.epub");
    // No estimate before the first file is done, nor after the last.
    EXPECT_EQ(BarLine(0, 3, {"a.epub"}, 2.0, 200), "[--------------------] 0/3 0:02  a.epub");
    EXPECT_EQ(BarLine(3, 3, {}, 3725.0, 200), "[####################] 3/3 1:02:05");
    // Cut to the terminal's width, never inside a character.
    const std::string cut = BarLine(1, 2, {"Ünïcödé.epub"}, 1.0, 46);
    EXPECT_EQ(cut, "[##########----------] 1/2 0:01 ~0:01 left  Ün");
    // Measured in terminal columns: a CJK character takes two, so a name in
    // one does not push the line past the terminal's edge.
    const std::string wide = BarLine(0, 1, {"日本語の本.epub"}, 0.0, 40);
    EXPECT_EQ(wide, "[--------------------] 0/1 0:00  日本語");
    EXPECT_EQ(terminal::Columns(wide), 39u);
}

TEST(ProgressReportTest, TextIsMeasuredAndCutInTerminalColumns) {
    struct Case {
        std::string text;
        std::size_t columns;
        std::string fitInThree;
    };
    const std::vector<Case> cases = {
        {"abcd", 4, "abc"},
        {"日本", 4, "日"},
        {"e\u0301e\u0301e\u0301e", 4, "e\u0301e\u0301e\u0301"},  // combining marks take none
        {"a\tb\nc", 5, "a?b"},                                   // control characters show as ?
        {"\xff\xfe.epub", 7, "??."},                             // so do bytes that are not UTF-8
        {"", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(terminal::Columns(c.text), c.columns);
        EXPECT_EQ(terminal::Fit(c.text, 3), c.fitInThree);
    }
}

TEST(ProgressReportTest, ConverterOutputIsShownUnderItsSource) {
    EXPECT_EQ(ConverterOutputText("/in/a.epub", ""), "");
    // Progress redrawn with carriage returns shows its last state.
    EXPECT_EQ(ConverterOutputText("/in/a.epub",
                                  "1% Reading\r50% Reading\r100% Reading\r\nError: damaged"),
              "converter output for /in/a.epub:\n  100% Reading\n  Error: damaged\n");
}

TEST(ProgressReportTest, PlainLinesNameSourceResultConverterAndReason) {
    BookResult book{.source = "/in/a b.epub", .output = "/out/a b.lit"};
    book.status = BookStatus::Converted;
    book.converter = BookConverter::Ours;
    book.time = std::chrono::milliseconds(1250);
    EXPECT_EQ(FinishedLine(2, 9, book), "[2/9] converted: /in/a b.epub -> /out/a b.lit (1.2 s)");
    book.converter = BookConverter::Calibre;
    EXPECT_EQ(FinishedLine(2, 9, book),
              "[2/9] converted by calibre: /in/a b.epub -> /out/a b.lit (1.2 s)");
    book.status = BookStatus::Failed;
    book.reason = "the converter failed with code 3";
    EXPECT_EQ(FinishedLine(3, 9, book),
              "[3/9] failed: /in/a b.epub: the converter failed with code 3");
    book.status = BookStatus::Stopped;
    book.reason = "interrupted while converting";
    EXPECT_EQ(FinishedLine(4, 9, book),
              "[4/9] stopped: /in/a b.epub: interrupted while converting");
}

}  // namespace
}  // namespace vellumar::cli
