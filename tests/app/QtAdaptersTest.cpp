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
        EXPECT_EQ(LocalPathsOfUriList(c.list), c.paths) << c.list.toStdString();
    }
}

TEST(QtEventPump, WaitingRunsEventsAndEndsWhenADescriptorIsReadable) {
    test::EnsureApplication();
    std::array<int, 2> pipeFds{};
    ASSERT_EQ(::pipe(pipeFds.data()), 0);
    bool timerRan = false;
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
    EXPECT_LT(clock.elapsed(), 30000);  // woken by the pipe, not by the timeout

    // Readable already: back at once. Nothing to watch: the timeout ends it.
    pump.WaitFor(60s, wake);
    pump.WaitFor(10ms, {});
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
        EXPECT_EQ(bar.value(), shown) << value;
    }
    bar.SetText("Processing: 100%p done %v.epub");
    EXPECT_EQ(bar.text(), "Processing: 100%p done %v.epub");
    EXPECT_EQ(bar.Text(), "Processing: 100%p done %v.epub");
}

TEST(ListView, DuplicateIndexFollowsEveryChange) {
    test::EnsureApplication();
    ListView list;
    list.Add("/a.epub");
    list.Add("/b.epub");
    list.Add("/b.epub");
    EXPECT_TRUE(IsAlreadyListed(list, "/b.epub"));
    list.Remove(2);
    EXPECT_TRUE(IsAlreadyListed(list, "/b.epub"));
    list.SetText(2, "/c.epub");
    EXPECT_FALSE(IsAlreadyListed(list, "/b.epub"));
    EXPECT_TRUE(IsAlreadyListed(list, "/c.epub"));
    EXPECT_EQ(list.Text(2), "/c.epub");
    list.Clear();
    EXPECT_FALSE(IsAlreadyListed(list, "/a.epub"));
    list.Add("/a.epub");
    EXPECT_TRUE(IsAlreadyListed(list, "/a.epub"));
    EXPECT_THROW(list.Text(2), RuntimeError);
}

TEST(PointerFile, ReadsOurPointersAndRefusesOtherFiles) {
    test::EnsureApplication();
    const std::optional<QCursor> hand = LoadPointerFile(VELLUMAR_SOURCE_DIR "/app/art/HAND-M.CUR");
    ASSERT_TRUE(hand.has_value());
    EXPECT_EQ(hand->hotSpot(), QPoint(7, 1));
    const std::optional<QCursor> drag = LoadPointerFile(VELLUMAR_SOURCE_DIR "/app/art/drag.ico");
    ASSERT_TRUE(drag.has_value());
    EXPECT_EQ(drag->hotSpot(), QPoint(16, 16));

    test::TempDir dir;
    EXPECT_FALSE(LoadPointerFile(dir / "missing.cur").has_value());
    EXPECT_FALSE(LoadPointerFile(dir.WriteFile("junk.cur", "not a pointer at all, sorry")));
    EXPECT_FALSE(LoadPointerFile(dir.WriteFile("empty.ico", "")));
}

TEST(StartUp, ApplicationTitleIsTheNameCutAtItsLastSpace) {
    EXPECT_EQ(StartUp::ApplicationTitleFor("Vellumar"), "Vellumar");
    EXPECT_EQ(StartUp::ApplicationTitleFor("Vellumar EPUB Converter"), "Vellumar EPUB");
    EXPECT_EQ(StartUp::ApplicationTitleFor(
                  "An Extremely Long Product Name For Converting Books Quickly Today"),
              "An Extremely Long Product Name For");
}

}  // namespace
}  // namespace vellumar
