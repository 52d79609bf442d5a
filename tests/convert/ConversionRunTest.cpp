/*
 * Drives ConversionRun end to end through fakes. A scripted view supplies rows, options and the
 * output folder. A fake message box records every message and can be given answers. A scripted
 * pump runs a hook wherever the run yields to events, so a test can stop, close, restart or change
 * rows in the middle of a run. Converter archives are built from fake scripts and handed over by a
 * load callback that counts its calls. Each fake appends an "input|output|state" line to the log
 * that FAKE_LOG names. Tests read the log back, and list the TEMP folder, to see what ran and what
 * was left behind.
 */
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "base/RuntimeError.h"
#include "convert/ConversionLimits.h"
#include "convert/ConversionRun.h"
#include "convert/Deployment.h"
#include "files/ProgramFolder.h"
#include "tests/support/FakeMessageBox.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"
#include "tests/support/TmpfsMount.h"

namespace vellumar {
namespace {

using test::ReadFile;
using test::ScopedEnv;
using test::ShellQuote;
using test::TempDir;

const std::string kFakes = VELLUMAR_SOURCE_DIR "/tests/convert/fakes/";

// A converter archive holding one fake script as its "ebook-convert" (an empty
// name: an archive without a converter), made with the same tool that makes
// the real one, into the build tree.
const std::vector<std::byte>& FakeArchive(const std::string& script) {
    // Archives are cached for the life of the process, keyed by script name, so each fake is built
    // only once. An empty key maps to the archive without a converter.
    static std::map<std::string, std::vector<std::byte>> made;
    auto found = made.find(script);
    if (found == made.end()) {
        const std::string store = VELLUMAR_BINARY_DIR "/tests/deploy-fakes";
        const std::string name = script.empty() ? "no-converter" : script;
        // An archive without a converter still needs one entry; it takes the archive tool itself
        // as readme.txt. Deployment then succeeds, but no ebook-convert exists to start.
        const std::string entry = script.empty() ? "readme.txt=" VELLUMAR_SOURCE_DIR
                                                   "/resources/make_archive.py"
                                                 : "ebook-convert=" + kFakes + script;
        const std::string zip = store + "/" + name + ".zip";
        // The tool's build command takes the zip path and a "name=path" entry, which sets the name
        // the file gets inside the archive.
        const int rc = test::Shell("mkdir -p " + ShellQuote(store) + " && python3 " +
                                   ShellQuote(VELLUMAR_SOURCE_DIR "/resources/make_archive.py") +
                                   " build " + ShellQuote(zip) + " " + ShellQuote(entry));
        // A failed build is recorded but does not stop the test here, because the function must
        // still return a reference.
        EXPECT_EQ(rc, 0) << "cannot make " << zip;
        const std::string bytes = ReadFile(zip);
        // The bytes are copied into std::byte storage because the run's load callback hands back a
        // span of std::byte.
        std::vector<std::byte> data(bytes.size());
        std::memcpy(data.data(), bytes.data(), bytes.size());
        found = made.emplace(script, std::move(data)).first;
    }
    return found->second;
}

// Keeps the current text and value and also every value set, in order. The starting text "Progress
// Bar" is the caption that the first test expects to see again once the run is at rest.
class RecordingProgress final : public IProgressDisplay {
  public:
    std::string Text() const override { return m_text; }
    void SetText(const std::string& text) override {
        m_text = text;
        texts.push_back(text);
    }
    double Value() const override { return m_value; }
    void SetValue(double value) override {
        m_value = value;
        values.push_back(value);
    }

    std::vector<std::string> texts;
    std::vector<double> values;

  private:
    std::string m_text = "Progress Bar";
    double m_value = 0;
};

// The row list can be replaced by a hook while a run is going, to test rows being read late or
// disappearing. Every call to SetMousePointer, ShowResult and ShowBatchPosition is recorded in
// order.
class ScriptedView final : public IConversionView {
  public:
    int RowCount() const override { return int(rows.size()); }
    std::string RowText(int row) const override {
        // Rows are numbered from 1. An index outside 1..RowCount raises a subscript error, which
        // the failing-statement test relies on.
        if (row < 1 || row > RowCount()) {
            Raise(err::kSubscriptOutOfRange);
        }
        return rows[std::size_t(row - 1)];
    }
    bool Option1Selected() const override { return option1; }
    bool Option2Selected() const override { return option2; }
    std::string FolderText() const override { return folder; }
    int MousePointer() const override { return pointer; }
    void SetMousePointer(int value) override {
        pointer = value;
        pointers.push_back(value);
    }
    IProgressDisplay* Progress() override { return &progress; }
    void ShowResult(int row, const BookResult& result) override { shown.push_back({row, result}); }
    void ShowBatchPosition(int book, int count) override { positions.push_back({book, count}); }

    // The last result shown for `source`.
    BookResult Last(const std::string& source) const {
        // Searches from the newest entry so the final state wins. A source that was never shown
        // gives a default BookResult.
        for (auto it = shown.rbegin(); it != shown.rend(); ++it) {
            if (it->second.source == source) {
                return it->second;
            }
        }
        return {};
    }

    std::vector<std::string> rows;
    bool option1 = true;
    bool option2 = false;
    std::string folder;
    int pointer = 0;
    std::vector<int> pointers;
    RecordingProgress progress;
    std::vector<std::pair<int, BookResult>> shown;
    std::vector<std::pair<int, int>> positions;
};

// Runs `onEvents` wherever the run lets the window process its events.
class ScriptedPump final : public IEventPump {
  public:
    void DoEvents() override {
        if (onEvents) {
            onEvents();
        }
    }
    // The hook runs before each real poll wait, so it fires during every wait on a converter as
    // well as on explicit DoEvents calls.
    void WaitFor(std::chrono::milliseconds timeout, std::span<const int> fds) override {
        DoEvents();
        m_wait.WaitFor(timeout, fds);
    }

    std::function<void()> onEvents;

  private:
    PollEventPump m_wait;
};

class ConversionRunTest : public ::testing::Test {
  protected:
    // Members are built in declaration order: dir, temp and outFolder first, then TEMP and
    // FAKE_LOG are set, and only then is run built. The load lambda reads `converter` each time it
    // is called, so a test can choose its fake after construction.
    ConversionRunTest()
        : m_temp("TEMP", temp),
          m_log("FAKE_LOG", dir / "converter.log"),
          run(
              view, box, pump, [this] { return Load(); }, ProgramFolder()) {
        ::chmod(temp.c_str(), 0700);
        view.folder = outFolder;
        // A 10 ms poll interval keeps each wait on a fake converter short.
        run.SetPollInterval(std::chrono::milliseconds(10));
    }

    std::span<const std::byte> Load() {
        // Counts every request for the archive; the refusal cases assert that none was made.
        ++loads;
        return FakeArchive(converter);
    }

    std::string Input(const std::string& name) { return dir.WriteFile("in/" + name, "epub"); }

    // "input|output|..." lines the fake converters wrote, one per start. The
    // converter writes to a temporary name beside the result
    // (".NAME.XXXXXX.part.lit"); it is shown as the result's name here.
    std::vector<std::string> Log() const {
        // Rewrites the temporary output name back to the result name, for example
        // "/out/.a.Xy12Ab.part.lit|" becomes "/out/a.lit|", so the expected lines need not know
        // the random part.
        static const std::regex temporary(R"(/\.([^/|]+)\.[A-Za-z0-9]{6}\.part\.lit\|)");
        std::vector<std::string> lines;
        std::istringstream in(ReadFile(dir / "converter.log"));
        for (std::string line; std::getline(in, line);) {
            lines.push_back(std::regex_replace(line, temporary, "/$1.lit|"));
        }
        return lines;
    }

    std::vector<std::string> Reports() const {
        std::vector<std::string> texts;
        for (const MessageRequest& shown : box.Shown()) {
            // Only messages titled "Application Error" are error reports; the closing messages
            // have other titles.
            if (shown.title == "Application Error") {
                texts.push_back(shown.text);
            }
        }
        return texts;
    }

    static std::vector<std::string> Entries(const std::string& folder) {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            names.push_back(entry.path().filename().string());
        }
        return names;
    }

    bool Exists(const std::string& path) const {
        struct stat st {};
        // lstat does not follow links, so a symbolic link counts as existing even when its target
        // is missing.
        return ::lstat(path.c_str(), &st) == 0;
    }

    TempDir dir;
    std::string temp = dir.MakeDir("temp with blanks");
    std::string outFolder = dir.MakeDir("out");
    // These two are declared after the folders they name and before run, so TEMP and FAKE_LOG are
    // already set when the run is built.
    ScopedEnv m_temp;
    ScopedEnv m_log;
    // The default fake, which always converts; tests that need another kind of converter change
    // this first.
    std::string converter = "deploy-writes.sh";
    int loads = 0;
    ScriptedView view;
    test::FakeMessageBox box;
    ScriptedPump pump;
    ConversionRun run;
};

TEST_F(ConversionRunTest, ConvertsEveryRowAndLeavesTheTemporaryFolderClean) {
    const std::string a = Input("a.epub");
    const std::string b = Input("My.Book.epub");
    const std::string c = Input("README");
    const std::string d = Input("d.epub");
    // The rows include a dotted name and a name with no extension: My.Book.epub gives My.Book.lit,
    // and README gives README.lit.
    view.rows = {a, b, c, d};

    run.PushButton2_Click();

    // The expected text writes the elapsed time as T.
    EXPECT_EQ(box.Texts(), std::vector<std::string>{"Done.\n\n4 of 4 files converted in T."});
    // The converter folder alone during the file loop; the copy went at once.
    EXPECT_EQ(Log(), (std::vector<std::string>{
                         a + "|" + outFolder + "/a.lit|absent",
                         b + "|" + outFolder + "/My.Book.lit|absent",
                         c + "|" + outFolder + "/README.lit|absent",
                         d + "|" + outFolder + "/d.lit|absent",
                     }));
    EXPECT_EQ(ReadFile(outFolder + "/My.Book.lit"), "converted " + b + "\n");
    EXPECT_FALSE(Exists(temp + "/calibre.zip"));
    EXPECT_FALSE(Exists(temp + "/calibre"));

    // The bar moves when a book is finished, never ahead; then it rests.
    std::vector<double> values = view.progress.values;
    // Repeated values in a row are collapsed, so only changes remain: four books give 0, 25, 50,
    // 75, 100, then 0 when the bar is at rest.
    values.erase(std::unique(values.begin(), values.end()), values.end());
    EXPECT_EQ(values, (std::vector<double>{0, 25, 50, 75, 100, 0}));
    EXPECT_EQ(view.progress.texts.back(), "Progress Bar");
    EXPECT_NE(std::find(view.progress.texts.begin(), view.progress.texts.end(),
                        "Processing: My.Book.epub (2 of 4)"),
              view.progress.texts.end());
    // The last entry, {0, 0}, clears the batch position after the final book.
    EXPECT_EQ(view.positions,
              (std::vector<std::pair<int, int>>{{1, 4}, {2, 4}, {3, 4}, {4, 4}, {0, 0}}));
    // The pointer is set busy first and ends on the default pointer.
    EXPECT_EQ(view.pointers.front(), IWindowPointer::kBusy);
    EXPECT_EQ(view.pointer, IWindowPointer::kDefault);
    EXPECT_FALSE(run.Busy());
}

// Every row is shown waiting from the start, converting while its converter
// runs, and then what came of it: which converter made it, or why it failed.
TEST_F(ConversionRunTest, EveryRowGetsItsResult) {
    // The mixed fake is steered by the file names: "-fail" makes it fail with code 3, and
    // "-calibre" makes it hand the book to calibre.
    converter = "deploy-mixed.sh";
    const std::string a = Input("a.epub");
    const std::string bad = Input("bad-fail.epub");
    const std::string handed = Input("c-calibre.epub");
    view.rows = {a, bad, handed};
    std::vector<std::string> opened;
    run.SetFolderOpener([&](const std::string& folder) { opened.push_back(folder); });

    run.PushButton2_Click();

    // Three waiting rows shown up front, then a converting entry and an outcome for each of the
    // three books, make at least nine.
    ASSERT_GE(view.shown.size(), 9u);
    // The first three entries are the rows, numbered from 1, each shown as waiting before any
    // converter starts.
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(view.shown[i].first, int(i + 1));
        EXPECT_EQ(view.shown[i].second.status, BookStatus::Waiting);
    }
    EXPECT_EQ(view.shown[3].second.status, BookStatus::Converting);
    const BookResult first = view.Last(a);
    EXPECT_EQ(StatusWord(first), "converted");
    EXPECT_EQ(first.output, outFolder + "/a.lit");
    EXPECT_GT(first.time.count(), 0);
    const BookResult failed = view.Last(bad);
    EXPECT_EQ(failed.status, BookStatus::Failed);
    EXPECT_EQ(failed.reason, "the converter failed with code 3: Error: the book is damaged");
    EXPECT_EQ(StatusWord(view.Last(handed)), "converted by calibre");
    ASSERT_EQ(run.Results().size(), 3u);
    EXPECT_EQ(run.Results()[2].converter, BookConverter::Calibre);

    ASSERT_EQ(box.Shown().size(), 1u);
    EXPECT_EQ(box.Texts()[0],
              "Done.\n\n2 of 3 files converted in T.\n1 of 3 files could not be "
              "converted:\n" +
                  bad + ": " + failed.reason);
    // Every result went to one folder: the message offers it, and was not
    // asked to open it.
    EXPECT_EQ(box.Shown()[0].action, "Open output folder");
    EXPECT_TRUE(opened.empty());
}

// A stop during a book: that book is finished and put in place, no other
// starts, the rows not reached are marked stopped, and the closing message
// can open the folder the results went to.
TEST_F(ConversionRunTest, StopFinishesTheBookInHandAndMarksTheRest) {
    converter = "deploy-mixed.sh";
    // Each conversion then lasts 0.3 s, so the hook sees the first log line and calls Stop while
    // that book is still being converted.
    ScopedEnv sleep("FAKE_SLEEP", "0.3");
    const std::string a = Input("a.epub");
    const std::string b = Input("b.epub");
    const std::string c = Input("c.epub");
    // b never starts, so its old result must survive untouched.
    dir.WriteFile("out/b.lit", "from an earlier run");
    view.rows = {a, b, c};
    pump.onEvents = [&] {
        if (!Log().empty()) {
            run.Stop();
        }
    };
    std::vector<std::string> opened;
    run.SetFolderOpener([&](const std::string& folder) { opened.push_back(folder); });
    // The queued answer takes the message's action, which hands the output folder, with its
    // trailing slash, to the opener.
    box.QueueAnswer(MessageResult::Action);

    run.PushButton2_Click();

    // Only the book in hand ran: one log line, and a.lit holds its output.
    EXPECT_EQ(Log().size(), 1u);
    EXPECT_EQ(ReadFile(outFolder + "/a.lit"), "converted " + a + "\n");
    EXPECT_EQ(ReadFile(outFolder + "/b.lit"), "from an earlier run");
    std::vector<std::string> entries = Entries(outFolder);
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(entries, (std::vector<std::string>{"a.lit", "b.lit"}));
    EXPECT_EQ(view.Last(a).status, BookStatus::Converted);
    for (const std::string& rest : {b, c}) {
        EXPECT_EQ(view.Last(rest).status, BookStatus::Stopped) << rest;
        EXPECT_EQ(view.Last(rest).reason, "not started, because the batch was stopped");
    }
    EXPECT_EQ(box.Texts(), std::vector<std::string>{"Done.\n\n1 of 3 files converted in T.\n2 "
                                                    "files were not converted, because the batch "
                                                    "was stopped."});
    EXPECT_EQ(opened, std::vector<std::string>{outFolder + "/"});
    EXPECT_FALSE(Exists(temp + "/calibre"));
    EXPECT_FALSE(run.Busy());
}

TEST_F(ConversionRunTest, OutputLocations) {
    const std::string source = Input("book.epub");
    struct Case {
        bool option1, option2;
        // Option 1 writes into the given folder. Option 2 writes beside the source and ignores the
        // folder, even a folder that does not exist.
        std::string folder, expected;
    } cases[] = {
        {true, false, outFolder + "/", outFolder + "/book.lit"},
        {false, true, "", dir / "in/book.lit"},
        {false, true, "/no/such/folder", dir / "in/book.lit"},
    };
    for (const Case& c : cases) {
        ::unlink((dir / "converter.log").c_str());
        box.Clear();
        view.rows = {source};
        view.option1 = c.option1;
        view.option2 = c.option2;
        view.folder = c.folder;
        run.PushButton2_Click();
        EXPECT_EQ(box.Texts(), std::vector<std::string>{"Done.\n\n1 of 1 file converted in T."})
            << c.folder;
        EXPECT_EQ(Log(), std::vector<std::string>{source + "|" + c.expected + "|absent"});
    }
}

// Each refusal must happen before anything is loaded or deployed: no archive load, no pointer
// change, no zip in TEMP, and a message without an icon.
TEST_F(ConversionRunTest, RefusalsDeployNothing) {
    struct Case {
        std::vector<std::string> rows;
        std::string folder;
        std::string message;
    } cases[] = {
        {{}, "", "No files added."},
        {{Input("a.epub")},
         dir / "missing",
         "Folder does not exist. Please select another folder."},
        {{Input("a.epub")}, "", "Folder does not exist. Please select another folder."},
    };
    for (const Case& c : cases) {
        box.Clear();
        view.rows = c.rows;
        view.folder = c.folder;
        run.PushButton2_Click();
        EXPECT_EQ(box.Texts(), std::vector<std::string>{c.message});
        EXPECT_EQ(box.Shown().at(0).icon, MessageIcon::None);
        EXPECT_EQ(loads, 0);
        EXPECT_TRUE(view.pointers.empty());
        EXPECT_FALSE(Exists(temp + "/calibre.zip"));
        EXPECT_FALSE(run.Busy());
    }
}

// Two windows at once: the second run deploys, converts and cleans up while
// the first one waits for its converter, and the first one's next file still
// finds its own converter. A folder a killed run left is removed; the living
// run's is not.
TEST_F(ConversionRunTest, RunsAtOnceKeepTheirOwnConvertersAndAbandonedOnesGo) {
    // A run folder left by a run that no longer exists, which the living runs must clear away.
    const std::string abandoned = dir.WriteFile("temp with blanks/vellumar-run-dead1/calibre/x");
    const std::string a = Input("a.epub");
    const std::string b = Input("b.epub");
    const std::string c = Input("c.epub");
    view.rows = {a, b};
    ScriptedView otherView;
    otherView.folder = outFolder;
    otherView.rows = {c};
    test::FakeMessageBox otherBox;
    ScriptedPump otherPump;
    // A second run with its own view, box and pump, sharing TEMP, FAKE_LOG and the archive
    // callback with the first.
    ConversionRun other(
        otherView, otherBox, otherPump, [this] { return Load(); }, ProgramFolder());
    other.SetPollInterval(std::chrono::milliseconds(10));
    bool started = false;
    std::size_t foldersDuringOther = 0;
    // Records the largest number of entries TEMP holds while the second run is yielding to events.
    otherPump.onEvents = [&] {
        foldersDuringOther = std::max(foldersDuringOther, Entries(temp).size());
    };
    // Once the first book's converter has started, the second run is started from inside the first
    // run's wait. It finishes completely before the first run resumes, so the log ends up as a, c,
    // b.
    pump.onEvents = [&] {
        if (!started && Log().size() == 1) {
            started = true;
            other.PushButton2_Click();
        }
    };

    run.PushButton2_Click();

    EXPECT_TRUE(started);
    EXPECT_EQ(otherBox.Texts(), std::vector<std::string>{"Done.\n\n1 of 1 file converted in T."});
    EXPECT_EQ(box.Texts(), std::vector<std::string>{"Done.\n\n2 of 2 files converted in T."});
    EXPECT_EQ(Log().size(), 3u);
    // Two folders means both live run folders were present and the dead one had already been
    // removed.
    EXPECT_EQ(foldersDuringOther, 2u);  // both runs' folders, and not the dead one
    EXPECT_FALSE(Exists(abandoned));
    // Both runs remove their own folders when they finish, leaving TEMP empty.
    EXPECT_TRUE(Entries(temp).empty());
}

TEST_F(ConversionRunTest, FailedFilesAreNamedInTheClosingMessage) {
    const std::string good = Input("good.epub");
    const std::string bad = Input("bad.epub");
    view.rows = {good, bad};
    struct Case {
        std::string converter;
        std::string reason;
        int failed;
    } cases[] = {
        {"deploy-fails.sh", "the converter failed with code 3: Error: the book is damaged", 2},
        {"deploy-silent.sh", "the converter wrote no output file: Nothing to do", 2},
        {"", "the converter could not be started (File not found)", 2},
    };
    // Both rows fail in every case. Each failure line names its own source, and the lines are
    // joined by newlines in row order.
    for (const Case& c : cases) {
        box.Clear();
        converter = c.converter;
        run.PushButton2_Click();
        ASSERT_EQ(box.Texts().size(), 1u);
        EXPECT_EQ(box.Texts()[0],
                  "Done.\n\n0 of 2 files converted in T.\n2 of 2 files could not "
                  "be converted:\n" +
                      good + ": " + c.reason + "\n" + bad + ": " + c.reason);
        EXPECT_FALSE(Exists(temp + "/calibre"));
    }
}

TEST_F(ConversionRunTest, BookPastItsDeadlineFailsWithTheReasonAndTheRunGoesOn) {
    converter = "deploy-slow.sh";
    ScopedEnv sleep("FAKE_SLEEP", "60");
    modProcess::ProcessLimits limits;
    limits.deadline = std::chrono::seconds(1);
    // The override shortens the deadline to 1 s against a fake that sleeps for 60 s. It is cleared
    // right after the run so other tests get the normal limits.
    ConversionLimits::OverrideForTesting(limits);
    const std::string a = Input("a.epub");
    const std::string b = Input("b.epub");
    view.rows = {a, b};
    dir.WriteFile("out/a.lit", "old");

    run.PushButton2_Click();
    ConversionLimits::OverrideForTesting(std::nullopt);

    EXPECT_EQ(box.Texts(), std::vector<std::string>{
                               "Done.\n\n0 of 2 files converted in T.\n2 of 2 files could "
                               "not be converted:\n" +
                               a + ": took longer than 1 s\n" + b + ": took longer than 1 s"});
    EXPECT_EQ(view.Last(b).status, BookStatus::Failed);
    // The timed-out book leaves neither a partial file nor a replaced result: only the old a.lit
    // remains, and it is unchanged.
    EXPECT_EQ(Entries(outFolder), std::vector<std::string>{"a.lit"});
    EXPECT_EQ(ReadFile(outFolder + "/a.lit"), "old");
    EXPECT_FALSE(Exists(temp + "/calibre"));
}

// With option 2 the result of book.lit would be in/book.lit, the same file. It is skipped before
// any converter starts, and the next row still runs.
TEST_F(ConversionRunTest, ResultThatWouldReplaceItsSourceIsSkipped) {
    const std::string lit = dir.WriteFile("in/book.lit", "my only copy");
    const std::string other = Input("other.epub");
    view.rows = {lit, other};
    view.option1 = false;
    view.option2 = true;

    run.PushButton2_Click();

    EXPECT_EQ(ReadFile(lit), "my only copy");
    EXPECT_EQ(Log(), std::vector<std::string>{other + "|" + (dir / "in/other.lit") + "|absent"});
    EXPECT_EQ(box.Texts(),
              std::vector<std::string>{"Done.\n\n1 of 2 files converted in T.\n1 of 2 files could "
                                       "not be converted:\n" +
                                       lit +
                                       ": skipped, because the result would replace the file "
                                       "itself"});
}

TEST_F(ConversionRunTest, ReadOnlyOldResultIsReplaced) {
    const std::string old = dir.WriteFile("out/a.lit", "old");
    // The old result is made read-only, yet it must still be replaced by the new one.
    ASSERT_EQ(::chmod(old.c_str(), 0444), 0);
    view.rows = {Input("a.epub")};
    run.PushButton2_Click();
    EXPECT_EQ(ReadFile(old), "converted " + (dir / "in/a.epub") + "\n");
}

// A file system of `kilobytes` mounted over `folder` in a mount namespace of
// this test process's own, so nothing outside it sees the mount. Empty when
// the system does not allow it (no privilege, a process with threads).
std::string MountSmallDisk(const std::string& folder, int kilobytes) {
    // The mount namespace belongs to this process from here on; when this fails, the returned text
    // gives the reason.
    if (::unshare(CLONE_NEWNS) != 0) {
        return std::string("no mount namespace: ") + std::strerror(errno);
    }
    // The root is first made recursively private so the tmpfs mount does not spread back to the
    // namespace it came from. A non-empty return means no small disk is available.
    if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", folder.c_str(), "tmpfs", 0,
                ("size=" + std::to_string(kilobytes) + "k").c_str()) != 0) {
        return std::string("no tmpfs mount: ") + std::strerror(errno);
    }
    return {};
}

TEST_F(ConversionRunTest, FailedConversionLeavesTheEarlierResultWhole) {
    const std::string source = Input("a.epub");
    view.rows = {source};
    struct Case {
        std::string name;
        std::string converter;
        std::string breaks;
        // FAKE_BREAK selects how the breaking fake fails: "fail" exits with code 3, "kill" ends
        // with code 137, and "full" writes until the disk is full.
        std::string reasonHas;
    } cases[] = {
        {"converter missing", "", "", "could not be started"},
        {"converter fails", "deploy-breaks.sh", "fail", "failed with code 3"},
        {"converter killed", "deploy-breaks.sh", "kill", "failed with code 137"},
        {"converter writes nothing", "deploy-silent.sh", "", "wrote no output file"},
        {"output disk full", "deploy-breaks.sh", "full", "failed with code 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The full-disk case is last, so skipping it here still keeps the checks of every earlier
        // case.
        if (c.breaks == "full") {
            const std::string refused = MountSmallDisk(outFolder, 64);
            if (!refused.empty()) {
                GTEST_SKIP() << "no small disk to fill (" << refused << ")";
            }
        }
        // Written after any mount, so the earlier result lies on the small disk that the converter
        // then fills.
        dir.WriteFile("out/a.lit", "the good result of an earlier run");
        ScopedEnv breaks("FAKE_BREAK", c.breaks);
        converter = c.converter;
        box.Clear();

        run.PushButton2_Click();

        EXPECT_EQ(ReadFile(outFolder + "/a.lit"), "the good result of an earlier run");
        // The folder must list exactly a.lit, so no temporary part file is left behind.
        EXPECT_EQ(test::Shell("test \"$(ls -A " + ShellQuote(outFolder) + ")\" = a.lit"), 0)
            << "a partial file remains";
        ASSERT_EQ(box.Texts().size(), 1u);
        EXPECT_NE(box.Texts()[0].find(source + ": the converter " + ""), std::string::npos);
        EXPECT_NE(box.Texts()[0].find(c.reasonHas), std::string::npos) << box.Texts()[0];
        // The mount is detached at once, so the next use of the folder sees the ordinary file
        // system again.
        if (c.breaks == "full") {
            ::umount2(outFolder.c_str(), MNT_DETACH);
        }
    }
}

TEST_F(ConversionRunTest, ResultMadeInTheRunIsNeverReplacedByALaterRowOfTheSameName) {
    const std::string first = dir.WriteFile("in/x/book.epub", "epub");
    const std::string second = dir.WriteFile("in/y/book.epub", "epub");
    const std::string other = Input("other.epub");
    // An old result from an earlier run is replaced; a row of the same name
    // later in the run, also spelt another way, is not converted.
    dir.WriteFile("out/book.lit", "from an earlier run");
    // The last row names the first source again with "./" and "//". It must still be recognised as
    // the same result, so only the first source and other.epub are converted.
    view.rows = {first, second, other, dir / "in/./x//book.epub"};

    run.PushButton2_Click();

    EXPECT_EQ(ReadFile(outFolder + "/book.lit"), "converted " + first + "\n");
    EXPECT_EQ(Log().size(), 2u);
    const std::string reason = ": not converted, because the result of " + first +
                               " has the same name and was made in this run";
    EXPECT_EQ(box.Texts(), std::vector<std::string>{"Done.\n\n2 of 4 files converted in T.\n2 of "
                                                    "4 files could not be converted:\n" +
                                                    second + reason + "\n" +
                                                    dir / "in/./x//book.epub" + reason});
}

// "relout" is resolved against the folder the run started in. The run is done twice because
// deployment enters the program folder, and the second run must still start from the user's
// folder.
TEST_F(ConversionRunTest, RelativeOutputFolderIsTheOneBelowTheFolderTheRunStartedIn) {
    const std::string user = dir.MakeDir("user");
    const std::string results = dir.MakeDir("user/relout");
    // Fixed buffers for getcwd; the assertion fails if the path does not fit.
    char before[4096];
    ASSERT_NE(::getcwd(before, sizeof before), nullptr);
    ASSERT_EQ(::chdir(user.c_str()), 0);
    view.rows = {Input("a.epub")};
    view.folder = "relout";

    // Twice: deployment enters the program folder, and the second run starts
    // where the user is again.
    run.PushButton2_Click();
    // The first result is removed so that the second run's result is the one read below.
    std::filesystem::remove(results + "/a.lit");
    run.PushButton2_Click();

    char after[4096];
    ASSERT_NE(::getcwd(after, sizeof after), nullptr);
    ASSERT_EQ(::chdir(before), 0);
    EXPECT_EQ(box.Texts(), (std::vector<std::string>{"Done.\n\n1 of 1 file converted in T.",
                                                     "Done.\n\n1 of 1 file converted in T."}));
    EXPECT_EQ(ReadFile(results + "/a.lit"), "converted " + (dir / "in/a.epub") + "\n");
    EXPECT_STREQ(after, user.c_str());
}

TEST_F(ConversionRunTest, ClosedWindowCompletesTheBookInHandAndStartsNoOther) {
    converter = "deploy-slow.sh";
    // Each conversion takes 0.5 s, so the window is closed while the first book is still being
    // converted.
    ScopedEnv sleep("FAKE_SLEEP", "0.5");
    const std::string a = Input("a.epub");
    view.rows = {a, Input("b.epub")};
    dir.WriteFile("out/a.lit", "old");
    bool closed = false;
    pump.onEvents = [&] {
        if (!closed && !Log().empty()) {
            closed = true;
            run.CloseWindow();
        }
    };

    run.PushButton2_Click();

    EXPECT_EQ(ReadFile(outFolder + "/a.lit"), "converted slowly " + a + "\n");
    EXPECT_EQ(Log().size(), 1u);
    EXPECT_EQ(test::Shell("test \"$(ls -A " + ShellQuote(outFolder) + ")\" = a.lit"), 0);
    // A closed window gets no closing message, and the second book never starts.
    EXPECT_TRUE(box.Texts().empty());
    EXPECT_FALSE(Exists(temp + "/calibre"));
    EXPECT_FALSE(run.Busy());
}

TEST_F(ConversionRunTest, SecondStartWhileWaitingDoesNothing) {
    converter = "deploy-slow.sh";
    ScopedEnv sleep("FAKE_SLEEP", "1");
    view.rows = {Input("a.epub")};
    int nested = 0;
    // Starts the run again three times while it is busy; each nested start must be ignored.
    pump.onEvents = [&] {
        if (run.Busy() && nested < 3) {
            ++nested;
            run.PushButton2_Click();
        }
    };

    run.PushButton2_Click();

    EXPECT_EQ(nested, 3);
    EXPECT_EQ(Log().size(), 1u);
    EXPECT_EQ(box.Texts(), std::vector<std::string>{"Done.\n\n1 of 1 file converted in T."});
    // The long wait counted on the bar after the file's own caption.
    EXPECT_NE(std::find(view.progress.texts.begin(), view.progress.texts.end(),
                        "Processing: a.epub (1 of 1), Please wait.. 0"),
              view.progress.texts.end());
    EXPECT_FALSE(run.Busy());
}

TEST_F(ConversionRunTest, RowsAreReadByPositionWhenReached) {
    const std::string a = Input("a.epub");
    const std::string b = Input("b.epub");
    const std::string c = Input("c.epub");
    view.rows = {a, b, c};
    bool changed = false;
    pump.onEvents = [&] {
        // While the first file is converted, a row is added and the last two swap.
        if (!changed && !Log().empty()) {
            changed = true;
            // After the change row 2 is c, row 3 is b and row 4 is new. The count taken at the
            // start is still 3, so rows 2 and 3 are read at their new positions and the late row
            // is never reached.
            view.rows = {a, c, b, Input("late.epub")};
        }
    };

    run.PushButton2_Click();

    const std::vector<std::string> log = Log();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[1].substr(0, c.size()), c);
    EXPECT_EQ(log[2].substr(0, b.size()), b);
    EXPECT_EQ(box.Texts(), std::vector<std::string>{"Done.\n\n3 of 3 files converted in T."});
}

TEST_F(ConversionRunTest, FailingStatementIsReportedAndTheRunGoesOn) {
    const std::string a = Input("a.epub");
    const std::string b = Input("b.epub");
    view.rows = {a, b};
    // The second row disappears before the run reaches it.
    pump.onEvents = [&] {
        if (!Log().empty()) {
            view.rows = {a};
        }
    };

    run.PushButton2_Click();

    const std::vector<std::string> reports = Reports();
    ASSERT_EQ(reports.size(), 1u);
    // The report gives the error text and the place it was raised, followed by a plain "Done"
    // message that names row 2 as unreadable.
    EXPECT_NE(
        reports[0].find("Subscript out of range\r\nin Vellumar2021/08/31.Form1.PushButton2_Click "
                        "at line 136"),
        std::string::npos)
        << reports[0];
    EXPECT_EQ(box.Shown().front().icon, MessageIcon::Warning);
    EXPECT_EQ(Log().size(), 1u);
    EXPECT_EQ(box.Texts().back(),
              "Done.\n\n1 of 2 files converted in T.\n1 of 2 files could not be "
              "converted:\nrow 2: its row could not be read");
    EXPECT_FALSE(Exists(temp + "/calibre"));
    EXPECT_FALSE(run.Busy());
}

TEST_F(ConversionRunTest, SharedTemporaryFolderKeepsTheConverterPrivate) {
    // A world-writable, sticky TEMP; the run must then make a folder of its own named after the
    // effective user ID.
    ASSERT_EQ(::chmod(temp.c_str(), 01777), 0);
    const std::string home = temp + "/vellumar-" + std::to_string(::geteuid());
    view.rows = {Input("a.epub")};
    std::string seenMode;
    pump.onEvents = [&] {
        struct stat st {};
        if (seenMode.empty() && ::lstat(home.c_str(), &st) == 0) {
            // Both sides are decimal strings, so mode 0700 is compared as "448" on each side.
            seenMode = std::to_string(st.st_mode & 0777);
        }
    };

    run.PushButton2_Click();

    EXPECT_EQ(box.Texts(), std::vector<std::string>{"Done.\n\n1 of 1 file converted in T."});
    EXPECT_EQ(seenMode, std::to_string(0700));
    EXPECT_FALSE(Exists(home));
    EXPECT_FALSE(Exists(temp + "/calibre"));
}

TEST_F(ConversionRunTest, LinksPlacedInTheTemporaryFolderAreNeitherUsedNorTouched) {
    // Someone placed links where a shared converter would once have gone.
    const std::string bait = dir.WriteFile("bait.zip", "not ours to touch");
    const std::string baitFolder = dir.MakeDir("bait");
    // Links where a shared zip and a shared converter folder would go, pointing at files outside
    // TEMP.
    ASSERT_EQ(::symlink(bait.c_str(), (temp + "/calibre.zip").c_str()), 0);
    ASSERT_EQ(::symlink(baitFolder.c_str(), (temp + "/calibre").c_str()), 0);
    view.rows = {Input("a.epub")};

    run.PushButton2_Click();

    EXPECT_EQ(box.Texts(), std::vector<std::string>{"Done.\n\n1 of 1 file converted in T."});
    EXPECT_EQ(Log().size(), 1u);
    EXPECT_EQ(ReadFile(bait), "not ours to touch");
    EXPECT_TRUE(Exists(temp + "/calibre.zip"));
    // The links are not followed: the bait files are untouched, the link stays in place, and the
    // bait folder stays empty.
    EXPECT_TRUE(std::filesystem::is_empty(baitFolder));
}

TEST_F(ConversionRunTest, TemporaryFolderWithoutWriteAccessIsReportedAsSuch) {
    view.rows = {Input("a.epub")};
    test::GiveToUnprivileged(dir.Path());
    // Readable by everyone, writable by its owner only, and the run is not its owner.
    const std::string locked = dir.MakeDir("locked temp");
    // After GiveToUnprivileged the run is no longer this folder's owner, so it may read the folder
    // but not write to it.
    ASSERT_EQ(::chmod(locked.c_str(), 0755), 0);
    ScopedEnv lockedTemp("TEMP", locked);
    // The archive is made in the build tree, which the unprivileged user may
    // not reach: make it before dropping privileges.
    FakeArchive(converter);

    // Each failed check returns its own code from 10 to 13, so the exit code says which one
    // failed; only 0 passes.
    const int result = test::RunUnprivileged([&] {
        if (::geteuid() == 0) {
            return 10;  // no real denial possible
        }
        run.PushButton2_Click();
        const std::vector<std::string> reports = Reports();
        if (reports.size() != 1 || reports[0].find("at line 112") == std::string::npos) {
            return 11;
        }
        if (box.Texts().back().rfind(
                "Done.\n\n0 of 1 file converted in T.\n1 of 1 file could not be converted:", 0) !=
            0) {
            return 12;
        }
        return run.Busy() ? 13 : 0;
    });

    EXPECT_EQ(result, 0);
    // Nothing may be left in the locked folder afterwards.
    EXPECT_EQ(test::Shell("test -z \"$(ls -A " + ShellQuote(locked) + ")\""), 0);
}

// Fills the file system of `folder` up to its last byte.
void FillUp(const std::string& folder) {
    std::ofstream filler(folder + "/filler", std::ios::binary);
    const std::string block(4096, 'x');
    // Writes 4 KB blocks until a write or flush fails. The error state is then cleared and single
    // bytes are written, up to 4096 of them, to fill the last partly used block.
    while (filler.write(block.data(), std::streamsize(block.size())) && filler.flush()) {
    }
    filler.clear();
    for (int i = 0; i < 4096 && filler.put('x') && filler.flush(); ++i) {
    }
}

// A temporary folder the converter cannot be deployed to is reported once,
// at its statement, and then every row fails into the closing message with
// the reason; an old result stays.
TEST_F(ConversionRunTest, UnusableTemporaryFolderIsReportedOnceNotPerRow) {
    const std::string full = dir.MakeDir("full");
    test::TmpfsMount small(full, "size=64k,mode=700");
    struct Case {
        std::string temp;
        std::string report;
        std::string reason;
    };
    // The missing-folder case always runs; the full-disk case is added only when the small mount
    // worked.
    std::vector<Case> cases = {
        {dir / "missing", "does not exist",
         "the converter could not be deployed (The temporary folder " + (dir / "missing") +
             " does not exist. Set TEMP to a folder.)"},
    };
    if (small.Mounted()) {
        FillUp(full);
        cases.push_back({full, "Disk full", "the converter could not be deployed (Disk full)"});
    } else {
        std::cerr << "full temporary folder not tried: " << small.Error() << "\n";
    }
    std::vector<std::string> rows;
    // A hundred rows show that the deployment failure is reported once and not once per row.
    for (int i = 0; i < 100; ++i) {
        rows.push_back(Input("book " + std::to_string(i) + ".epub"));
    }
    const std::string old = dir.WriteFile("out/book 0.lit", "the good old result");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.temp);
        box.Clear();
        ScopedEnv unusable("TEMP", c.temp);
        view.rows = rows;
        run.PushButton2_Click();
        // Exactly two messages: the single report and the closing message.
        ASSERT_EQ(box.Shown().size(), 2u);
        const std::vector<std::string> reports = Reports();
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_NE(reports[0].find(c.report), std::string::npos) << reports[0];
        EXPECT_NE(reports[0].find("at line 112"), std::string::npos) << reports[0];
        const std::string done = box.Texts().back();
        EXPECT_EQ(done.rfind("Done.\n\n0 of 100 files converted in T.\n100 of 100 files could "
                             "not be converted:\n" +
                                 rows[0] + ": " + c.reason + "\n",
                             0),
                  0u)
            << done;
        // No converter ever started, and the old result of book 0 is kept.
        EXPECT_TRUE(Log().empty());
        EXPECT_EQ(ReadFile(old), "the good old result");
        EXPECT_FALSE(run.Busy());
    }
}

// On a temporary folder mounted noexec the converter goes to the cache
// folder, and the window says so in the first closing message only.
TEST_F(ConversionRunTest, NoexecTemporaryFolderIsAvoidedAndSaidOnce) {
    const std::string noexec = dir.MakeDir("noexec");
    test::TmpfsMount mount(noexec, "size=1m,noexec,mode=700");
    if (!mount.Mounted()) {
        GTEST_SKIP() << mount.Error();
    }
    ScopedEnv tempNoexec("TEMP", noexec);
    ScopedEnv cache("XDG_CACHE_HOME", dir / "cache");
    view.rows = {Input("a.epub")};

    // Two runs on the same object: only the first closing message mentions the noexec folder and
    // the cache folder used instead.
    run.PushButton2_Click();
    run.PushButton2_Click();

    ASSERT_EQ(box.Texts().size(), 2u);
    EXPECT_EQ(box.Texts()[0].rfind("Done.\n\n1 of 1 file converted in T.\n\n" + noexec +
                                       " does not allow running programs",
                                   0),
              0u)
        << box.Texts()[0];
    EXPECT_NE(box.Texts()[0].find("unpacked below " + (dir / "cache/vellumar") + " instead."),
              std::string::npos);
    EXPECT_EQ(box.Texts()[1], "Done.\n\n1 of 1 file converted in T.");
    EXPECT_EQ(Log().size(), 2u);
    EXPECT_TRUE(Exists(outFolder + "/a.lit"));
    // The converter unpacked below the cache folder is removed again afterwards.
    EXPECT_FALSE(Exists(dir / "cache/vellumar"));
}

// The command line's way: the temporary folder is handed over, so neither
// "TEMP" nor the current folder plays a part.
TEST_F(ConversionRunTest, DeploymentToAGivenTemporaryFolderIgnoresTempAndKeepsTheCurrentFolder) {
    const std::string home = dir.MakeDir("run home");
    ::chmod(home.c_str(), 0700);
    char before[4096];
    ASSERT_NE(::getcwd(before, sizeof before), nullptr);
    // Deployment is used directly here with a guard of its own; reports go to the same fake box.
    Guard guard(box, "in test ");
    {
        // The inner scope ends the deployment before the home folder is checked for emptiness.
        Deployment deployment([this] { return Load(); },
                              {.temp = home, .programFolder = {}, .cacheHome = {}});
        deployment.Deploy(guard, pump);
        const std::string runFolder = deployment.RunFolderPath();
        EXPECT_EQ(runFolder.rfind(home + "/vellumar-run-", 0), 0u) << runFolder;
        EXPECT_TRUE(deployment.Failure().empty());
        EXPECT_TRUE(Exists(runFolder + "/calibre/ebook-convert"));
        EXPECT_EQ(deployment.ConverterProgram(), runFolder + "/calibre/ebook-convert");
        // The converter's temporary variables all point at the run folder, and the private-output
        // flag is set as well.
        EXPECT_EQ(deployment.ConverterEnvironment(),
                  (std::vector<std::string>{"TMPDIR=" + runFolder, "TEMP=" + runFolder,
                                            "TMP=" + runFolder, "VELLUMAR_PRIVATE_OUTPUT=1"}));
        // The zip is gone once it has been unpacked, and nothing is placed in TEMP.
        EXPECT_FALSE(Exists(runFolder + "/calibre.zip"));
        EXPECT_FALSE(Exists(temp + "/calibre"));
        char now[4096];
        ASSERT_NE(::getcwd(now, sizeof now), nullptr);
        EXPECT_STREQ(now, before);
        // Removing the deployment must leave the given home folder empty and produce no error
        // report.
        deployment.Remove(guard, pump);
    }
    EXPECT_TRUE(std::filesystem::is_empty(home));
    EXPECT_TRUE(Reports().empty());
}

}  // namespace
}  // namespace vellumar
