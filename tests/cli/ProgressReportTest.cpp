#include <gtest/gtest.h>

#include "cli/ProgressReport.h"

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
}

TEST(ProgressReportTest, PlainLinesNameSourceResultAndReason) {
    const Job job{"/in/a b.epub", "/out/a b.lit", {}};
    EXPECT_EQ(FinishedLine(2, 9, job, {JobStatus::Converted, {}, std::chrono::milliseconds(1250)}),
              "[2/9] converted /in/a b.epub -> /out/a b.lit (1.2 s)");
    EXPECT_EQ(FinishedLine(3, 9, job, {JobStatus::Failed, "the converter failed with code 3", {}}),
              "[3/9] failed /in/a b.epub: the converter failed with code 3");
    EXPECT_EQ(FinishedLine(4, 9, job, {JobStatus::Interrupted, "interrupted while converting", {}}),
              "[4/9] interrupted /in/a b.epub: interrupted while converting");
}

}  // namespace
}  // namespace vellumar::cli
