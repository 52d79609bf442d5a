/*
 * Tests the Qt-facing adapters of the window, each on its own. It covers the parsing of a dropped
 * URI list into local paths, the event pump that runs Qt events while it waits on descriptors, the
 * progress bar, and the list view with its results and duplicate index. It also covers cursor file
 * loading and the application title rule. Tests that build widgets or start timers first call
 * test::EnsureApplication, so that one shared QApplication exists before any Qt object is made.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <QElapsedTimer>
#include <QTimer>
#include <array>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "app/ListView.h"
#include "app/PointerFile.h"
#include "app/ProgressBar.h"
#include "app/QtEventPump.h"
#include "app/StartUp.h"
#include "base/RuntimeError.h"
#include "filelist/FileList.h"
#include "tests/app/QtApp.h"
#include "tests/support/TempDir.h"

namespace vellumar {
namespace {

using namespace std::chrono_literals;

// Each case maps a text/uri-list to its local paths, or to nullopt. Percent escapes decode to raw
// bytes, so %FF stays the single byte 0xFF. Comment lines and blank lines are skipped. An
// upper-case scheme with the host "localhost" is accepted. One https entry or a foreign host
// rejects the whole list. A list holding only comments gives nullopt, not an empty vector.
TEST(DroppedUriList, LocalPathsKeepTheirBytes) {
    using Paths = std::optional<std::vector<std::string>>;
    const struct {
        QByteArray list;
        Paths paths;
    } cases[] = {
        {"file:///in/a%20b.epub\r\nfile:///in/b%FFk.epub\r\n",
         std::vector<std::string>{"/in/a b.epub", "/in/b\xffk.epub"}},
        {"# comment\nFILE://localhost/in/x.epub\n\n", std::vector<std::string>{"/in/x.epub"}},
        {"file:///in/a.epub\r\nhttps://example.org/b.epub\r\n", std::nullopt},
        {"file://server/share/c.epub", std::nullopt},
        {"# nothing but a comment\r\n", std::nullopt},
    };
    for (const auto& c : cases) {
        // Streaming the list into the failure message shows which case failed.
        EXPECT_EQ(LocalPathsOfUriList(c.list), c.paths) << c.list.toStdString();
    }
}

TEST(QtEventPump, WaitingRunsEventsAndEndsWhenADescriptorIsReadable) {
    test::EnsureApplication();
    std::array<int, 2> pipeFds{};
    // Only the read end is watched; the timer writes to the write end.
    ASSERT_EQ(::pipe(pipeFds.data()), 0);
    bool timerRan = false;
    // The timer can only fire if WaitFor runs Qt events. Its one byte then makes the read end
    // readable. An ASSERT inside the lambda leaves only the lambda, not the test.
    QTimer::singleShot(20ms, [&] {
        timerRan = true;
        ASSERT_EQ(::write(pipeFds[1], "x", 1), 1);
    });
    QtEventPump pump;
    QElapsedTimer clock;
    clock.start();
    const std::array<int, 1> wake{pipeFds[0]};
    pump.WaitFor(60s, wake);
    EXPECT_TRUE(timerRan);
    // The bound is far below the 60 s timeout, so passing shows the pipe, not the clock, ended the
    // wait.
    EXPECT_LT(clock.elapsed(), 30000);  // woken by the pipe, not by the timeout

    // Readable already: back at once. Nothing to watch: the timeout ends it.
    pump.WaitFor(60s, wake);
    pump.WaitFor(10ms, {});
    // The byte was never read, so the second wait returned at once. All three waits together still
    // stay under 30 s.
    EXPECT_LT(clock.elapsed(), 30000);
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
}

TEST(ProgressBar, ShowsWhatItCanAndKeepsTheTextLiteral) {
    test::EnsureApplication();
    ProgressBar bar;
    for (const auto& [value, shown] : std::vector<std::pair<double, int>>{
             {0, 0}, {33.4, 33}, {100, 100}, {137.5, 100}, {-3, 0}}) {
        bar.SetValue(value);
        EXPECT_EQ(bar.Value(), value);
        // Value() gives back the double as set, while QProgressBar::value() shows a whole number
        // clamped to 0..100: 33.4 shows 33, 137.5 shows 100 and -3 shows 0.
        EXPECT_EQ(bar.value(), shown) << value;
    }
    // A fixed width of 520 pixels gives the elision check below a known bound.
    bar.resize(520, 27);
    // QProgressBar would replace %p and %v in its format; the expected text shows they stay as
    // typed.
    bar.SetText("Processing: 100%p done %v.epub");
    EXPECT_EQ(bar.text(), "Processing: 100%p done %v.epub");
    EXPECT_EQ(bar.Text(), "Processing: 100%p done %v.epub");

    // A name too long for the bar loses its middle; where the batch stands
    // stays in sight.
    const std::string longName = "Processing: " + std::string(300, 'x') + ".epub (3 of 25)";
    bar.SetText(longName);
    // Text() keeps the full string, while text() is what the bar shows.
    EXPECT_EQ(bar.Text(), longName);
    EXPECT_TRUE(bar.text().startsWith("Processing: xx"));
    EXPECT_TRUE(bar.text().endsWith(".epub (3 of 25)"));
    // U+2026 is the horizontal ellipsis that marks the cut-out middle.
    EXPECT_TRUE(bar.text().contains(QChar(0x2026)));
    EXPECT_LE(bar.fontMetrics().horizontalAdvance(bar.text()), bar.width());
}

TEST(ListView, AResultGoesWithItsPathAndStaysWhileARowShowsIt) {
    test::EnsureApplication();
    ListView list;
    list.Add("/in/a.epub");
    list.Add("/in/b.epub");
    // Row numbers passed to ListView start at 1, while topLevelItem starts at 0, so row 1 is item
    // 0. The folder column shows the directory with its trailing slash.
    list.ShowResult(1, {.source = "/in/a.epub", .status = BookStatus::Failed, .reason = "bad"});
    EXPECT_EQ(list.topLevelItem(0)->text(ListView::kStatusColumn), "failed");
    EXPECT_EQ(list.topLevelItem(0)->text(ListView::kFolderColumn), "/in/");
    // Carried over the other row, the path takes its result along.
    list.SetText(1, "/in/b.epub");
    // Swapping the two paths moves a's failed result to row 2, because the result is tied to its
    // source path.
    list.SetText(2, "/in/a.epub");
    EXPECT_EQ(list.topLevelItem(0)->text(ListView::kStatusColumn), "");
    EXPECT_EQ(list.topLevelItem(1)->text(ListView::kStatusColumn), "failed");
    ASSERT_NE(list.Result(2), nullptr);
    EXPECT_EQ(list.Result(2)->reason, "bad");
    // A result shown for a row that moved meanwhile finds it.
    list.ShowResult(2, {.source = "/in/b.epub", .status = BookStatus::Stopped});
    EXPECT_EQ(list.topLevelItem(0)->text(ListView::kStatusColumn), "stopped");
    list.Remove(2);
    list.Add("/in/a.epub");
    // Removing the row drops its result, and adding the same path again does not bring it back.
    EXPECT_EQ(list.Result(2), nullptr);
    // Only b's stopped result is left.
    EXPECT_EQ(list.Results().size(), 1u);
    list.Clear();
    EXPECT_TRUE(list.Results().empty());
}

TEST(ListView, KnowsABookByItsRealPath) {
    test::EnsureApplication();
    test::TempDir dir;
    const std::string book = dir.WriteFile("x/book.epub", "epub");
    ASSERT_EQ(::symlink(book.c_str(), (dir / "link.epub").c_str()), 0);
    ListView list;
    // Added by a path with "..", the book is still matched by its resolved path and through a
    // symlink to it.
    list.Add(dir / "x/../x/book.epub");
    EXPECT_TRUE(list.ContainsBook(book));
    EXPECT_TRUE(list.ContainsBook(dir / "link.epub"));
    EXPECT_FALSE(list.ContainsBook(dir / "x/other.epub"));
    // Replacing the text replaces what the row is known by.
    list.SetText(1, dir / "x/other.epub");
    EXPECT_FALSE(list.ContainsBook(book));
    EXPECT_TRUE(list.ContainsBook(dir / "x/other.epub"));
}

TEST(ListView, DuplicateIndexFollowsEveryChange) {
    test::EnsureApplication();
    ListView list;
    list.Add("/a.epub");
    list.Add("/b.epub");
    list.Add("/b.epub");
    EXPECT_TRUE(IsAlreadyListed(list, "/b.epub"));
    list.Remove(2);
    // The index counts occurrences, so one copy of /b.epub stays listed after the other is
    // removed.
    EXPECT_TRUE(IsAlreadyListed(list, "/b.epub"));
    // Row 2 now holds the remaining /b.epub, so renaming it leaves no /b.epub.
    list.SetText(2, "/c.epub");
    EXPECT_FALSE(IsAlreadyListed(list, "/b.epub"));
    EXPECT_TRUE(IsAlreadyListed(list, "/c.epub"));
    EXPECT_EQ(list.Text(2), "/c.epub");
    list.Clear();
    EXPECT_FALSE(IsAlreadyListed(list, "/a.epub"));
    list.Add("/a.epub");
    EXPECT_TRUE(IsAlreadyListed(list, "/a.epub"));
    // After Clear and one Add, only row 1 exists, so reading row 2 throws.
    EXPECT_THROW(list.Text(2), RuntimeError);
}

TEST(PointerFile, ReadsOurPointersAndRefusesOtherFiles) {
    test::EnsureApplication();
    const std::optional<QCursor> hand = LoadPointerFile(VELLUMAR_SOURCE_DIR "/app/art/HAND-M.CUR");
    ASSERT_TRUE(hand.has_value());
    // Hot spots come from the files themselves, so each file's own point must come back.
    EXPECT_EQ(hand->hotSpot(), QPoint(7, 1));
    const std::optional<QCursor> drag = LoadPointerFile(VELLUMAR_SOURCE_DIR "/app/art/drag.ico");
    ASSERT_TRUE(drag.has_value());
    EXPECT_EQ(drag->hotSpot(), QPoint(16, 16));

    test::TempDir dir;
    // A missing file, text that is no image, and an empty file all give nullopt rather than
    // throwing.
    EXPECT_FALSE(LoadPointerFile(dir / "missing.cur").has_value());
    EXPECT_FALSE(LoadPointerFile(dir.WriteFile("junk.cur", "not a pointer at all, sorry")));
    EXPECT_FALSE(LoadPointerFile(dir.WriteFile("empty.ico", "")));
}

TEST(StartUp, ApplicationTitleIsTheNameCutAtItsLastSpace) {
    EXPECT_EQ(StartUp::ApplicationTitleFor("Vellumar"), "Vellumar");
    EXPECT_EQ(StartUp::ApplicationTitleFor("Vellumar EPUB Converter"), "Vellumar EPUB");
    // The long name loses four words, not one, so more than its last space decides the cut. A
    // one-word name stays whole.
    EXPECT_EQ(StartUp::ApplicationTitleFor(
                  "An Extremely Long Product Name For Converting Books Quickly Today"),
              "An Extremely Long Product Name For");
}

}  // namespace
}  // namespace vellumar
