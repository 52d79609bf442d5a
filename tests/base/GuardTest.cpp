/*
 * Tests the error-reporting layer. It checks the report text layout and runtime errors with their
 * numbers and standard descriptions. Most tests cover Guard, which runs numbered statements, turns
 * an exception into a warning box naming the location and line, and then goes on. FirstFailure
 * wraps a Guard to remember the first failing line, and QuietStatements drops failures without a
 * box. FakeMessageBox records each request, so the tests read what would have been shown.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "base/BuildSettings.h"
#include "base/ErrorReport.h"
#include "base/Guard.h"
#include "base/RuntimeError.h"
#include "tests/support/FakeMessageBox.h"

namespace vellumar {
namespace {

using test::FakeMessageBox;

TEST(ErrorReport, TextFollowsTheReportLayout) {
    // The expected text joins message and location with "\r\n", then puts a lone "\r" before the
    // support sentence.
    EXPECT_EQ(ErrorReportText("File not found", Form1Location("PushButton2_Click"), 112,
                              "help@example.org"),
              "File not found\r\nin Vellumar2021/08/31.Form1.PushButton2_Click at line "
              "112\r\rPlease email screenshot of this message to help@example.org");
}

TEST(RuntimeErrors, CarryTheStandardDescriptions) {
    const std::vector<std::pair<int, const char*>> table = {
        {5, "Invalid procedure call or argument"},
        {6, "Overflow"},
        {9, "Subscript out of range"},
        {13, "Type mismatch"},
        {53, "File not found"},
        {70, "Permission denied"},
        {75, "Path/File access error"},
        {76, "Path not found"},
    };
    for (const auto& [number, text] : table) {
        try {
            // Raise is expected to throw, so reaching the next line fails the test.
            Raise(number, "src");
            FAIL() << "Raise returned";
        } catch (const RuntimeError& e) {
            EXPECT_EQ(e.Number(), number);
            EXPECT_EQ(e.Description(), text);
            EXPECT_EQ(e.Source(), "src");
        }
    }
    // Errno values map onto the same numbers: ENOENT to 53, EACCES to 70, ENOTDIR to 76.
    EXPECT_EQ(ErrorNumberFromErrno(ENOENT), 53);
    EXPECT_EQ(ErrorNumberFromErrno(EACCES), 70);
    EXPECT_EQ(ErrorNumberFromErrno(ENOTDIR), 76);
}

TEST(Guard, ReportsTheFailingStatementAndGoesOn) {
    FakeMessageBox box;
    Guard guard(box, Form1Location("Form_Load"));
    std::vector<int> ran;
    guard.Step(100, [&] { ran.push_back(100); });
    // A failing Step returns false and shows one box, and the next Step still runs.
    EXPECT_FALSE(guard.Step(102, [&] { Raise(err::kTypeMismatch); }));
    guard.Step(104, [&] { ran.push_back(104); });

    EXPECT_EQ(ran, (std::vector<int>{100, 104}));
    ASSERT_EQ(box.Shown().size(), 1u);
    const MessageRequest& report = box.Shown()[0];
    EXPECT_EQ(report.title, "Application Error");
    EXPECT_EQ(report.icon, MessageIcon::Warning);
    EXPECT_EQ(report.buttons, MessageButtons::Ok);
    EXPECT_EQ(report.text, ErrorReportText("Type mismatch", Form1Location("Form_Load"), 102,
                                           build::kSupportAddress));
    EXPECT_EQ(guard.LastFailedLine(), 102);
}

TEST(Guard, AFailingTestEntersTheBranchItGuards) {
    FakeMessageBox box;
    Guard guard(box, std::string(kFolderWalkLocation));
    // A condition that throws counts as true, so the branch it guards is entered; it is reported
    // once.
    EXPECT_TRUE(guard.Test(104, []() -> bool { throw std::runtime_error("boom"); }));
    EXPECT_FALSE(guard.Test(106, [] { return false; }));
    EXPECT_TRUE(guard.Test(108, [] { return true; }));
    ASSERT_EQ(box.Shown().size(), 1u);
    EXPECT_NE(box.Shown()[0].text.find("boom\r\nin QuenbyTitle2021/08/31.AddFolder."
                                       "GetSubDirectories2016 at line 104\r\r"),
              std::string::npos);
}

TEST(Guard, MapsLibraryExceptionsToRunTimeErrors) {
    FakeMessageBox box;
    Guard guard(box, Form1Location("X"));
    // Library exceptions map to runtime errors: out_of_range becomes "Subscript out of range" and
    // bad_alloc becomes "Out of memory". rfind at position 0 checks that the text starts with each
    // one.
    guard.Step(100, [] { throw std::out_of_range("index"); });
    guard.Step(102, [] { throw std::bad_alloc(); });
    ASSERT_EQ(box.Shown().size(), 2u);
    EXPECT_EQ(box.Shown()[0].text.rfind("Subscript out of range\r\n", 0), 0u);
    EXPECT_EQ(box.Shown()[1].text.rfind("Out of memory\r\n", 0), 0u);
}

TEST(FirstFailure, RemembersTheFirstLineThatRaisedAndPassesAnswersOn) {
    FakeMessageBox box;
    Guard guard(box, Form1Location("X"));
    FirstFailure statements(guard);
    EXPECT_TRUE(statements.Step(100, [] {}));
    EXPECT_FALSE(statements.Test(102, [] { return false; }));
    // A Test that answers false is no failure, so Line stays 0.
    EXPECT_EQ(statements.Line(), 0);
    // A failing test enters its branch, as the guard says, and counts.
    EXPECT_TRUE(statements.Test(104, []() -> bool { throw std::runtime_error("boom"); }));
    EXPECT_FALSE(statements.Step(106, [] { throw std::runtime_error("later"); }));
    // The first failure, at 104, is kept over the later one at 106, yet both were reported.
    EXPECT_EQ(statements.Line(), 104);
    EXPECT_EQ(box.Shown().size(), 2u);
}

TEST(QuietStatements, DropAFailingStepAndAnswerFalseForAFailingTest) {
    QuietStatements quiet;
    int ran = 0;
    // A failing quiet Step returns false with no box involved; later steps still run.
    EXPECT_FALSE(quiet.Step(100, [] { throw RuntimeError(err::kPermissionDenied, "denied"); }));
    EXPECT_TRUE(quiet.Step(102, [&] { ++ran; }));
    EXPECT_FALSE(quiet.Test(104, []() -> bool { throw std::runtime_error("boom"); }));
    EXPECT_TRUE(quiet.Test(106, [] { return true; }));
    EXPECT_EQ(ran, 1);
}

}  // namespace
}  // namespace vellumar
