// The conversion run as the window's user meets it: rows with one result
// name, the window closed while a book is converted, and a dropped name that
// is not UTF-8. The converter is a fake script deployed from an archive the
// test makes with the tool that makes the real one.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <QApplication>
#include <QClipboard>
#include <QDropEvent>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <cstring>
#include <filesystem>
#include <memory>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "app/Form1.h"
#include "app/SingleInstance.h"
#include "settings/QtSettingsStore.h"
#include "tests/app/QtApp.h"
#include "tests/support/FakeMessageBox.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/TempDir.h"

namespace vellumar {
namespace {

using test::ReadFile;
using test::ScopedEnv;
using test::ShellQuote;
using test::TempDir;

// Builds a zip with the program's own archive tool, holding the named fake script as the
// converter, and returns its bytes for the form's resource loader. The tool's exit status is
// checked, but the file is read either way.
std::vector<std::byte> MakeArchive(const TempDir& dir, const std::string& script) {
    const std::string zip = dir / (script + ".zip");
    EXPECT_EQ(
        test::Shell(
            "python3 " + ShellQuote(VELLUMAR_SOURCE_DIR "/resources/make_archive.py") + " build " +
            ShellQuote(zip) + " " +
            ShellQuote("ebook-convert=" VELLUMAR_SOURCE_DIR "/tests/convert/fakes/" + script)),
        0);
    const std::string bytes = ReadFile(zip);
    std::vector<std::byte> data(bytes.size());
    std::memcpy(data.data(), bytes.data(), bytes.size());
    return data;
}

class Form1RunTest : public ::testing::Test {
  protected:
    // The temp folder is limited to its owner before any test uses it.
    Form1RunTest() {
        test::EnsureApplication();
        ::chmod(m_temp.c_str(), 0700);
    }

    Form1& Start(const std::string& script) {
        // The archive is kept in a member because the resource loader hands out a span over it,
        // and that span must stay valid while the form exists.
        m_archive = MakeArchive(m_dir, script);
        // Every outside effect is replaced: random gives 0.5, desktop and home are the output
        // folder, URLs are not opened, exitProcess only records the code, and notifications are
        // collected.
        Form1Services services{
            .box = m_box,
            .dialogs = m_dialogs,
            .settings = m_store,
            .title = m_title,
            .programFolder = m_program,
            .random = [] { return 0.5; },
            .desktopFolder = [this] { return m_out; },
            .homeFolder = [this] { return m_out; },
            .openUrl = [](const std::string&) {},
            .cursorScreenY = [] { return 0; },
            .exitProcess = [this](int code) { m_exitCode = code; },
            .notify = [this](const std::string&,
                             const std::string& text) { m_notified.push_back(text); },
            .resourceLoader = [this] { return std::span<const std::byte>(m_archive); },
        };
        m_form = std::make_unique<Form1>(std::move(services));
        // Form_Load runs before the option and folder are set, so whatever it takes from the fresh
        // settings file is overridden by the two steps below.
        m_form->Form_Load();
        m_form->show();
        m_form->findChild<QRadioButton*>(QStringLiteral("Option1"))->click();
        m_form->findChild<QLineEdit*>(QStringLiteral("Text1"))
            ->setText(QString::fromStdString(m_out));
        return *m_form;
    }

    // The tests read results as soon as the click returns, and in two tests a timer fires within
    // it, so the whole batch runs inside this call.
    void StartConverting() { Button("PushButton2")->click(); }

    QPushButton* Button(const char* name) {
        return m_form->findChild<QPushButton*>(QString::fromUtf8(name));
    }

    // The status column of each row.
    std::vector<std::string> Statuses() {
        std::vector<std::string> statuses;
        ListView& list = m_form->ListView1();
        for (int i = 0; i < list.topLevelItemCount(); ++i) {
            statuses.push_back(list.topLevelItem(i)->text(ListView::kStatusColumn).toStdString());
        }
        return statuses;
    }

    std::string DetailsLine() {
        return m_form->findChild<QLineEdit*>(QStringLiteral("Details"))->text().toStdString();
    }

    // "input|output|..." lines of the fake converters, one per start.
    std::vector<std::string> Log() const {
        // The fake converters append to the file named by FAKE_LOG.
        std::vector<std::string> lines;
        std::istringstream in(ReadFile(m_dir / "converter.log"));
        for (std::string line; std::getline(in, line);) {
            lines.push_back(line);
        }
        return lines;
    }

    // Names are joined with ';' in directory order, which is not fixed, so the tests compare the
    // result only where one entry is expected.
    std::string OutEntries() const {
        std::string names;
        for (const auto& entry : std::filesystem::directory_iterator(m_out)) {
            names += entry.path().filename().string() + ";";
        }
        return names;
    }

    // Members are built in declaration order, and the folders below need m_dir. m_form comes last,
    // so it is destroyed before the box, dialogs, store and archive it uses.
    TempDir m_dir;
    std::string m_temp = m_dir.MakeDir("temp");
    std::string m_out = m_dir.MakeDir("out");
    std::string m_program = m_dir.MakeDir("program");
    ScopedEnv m_tempEnv{"TEMP", m_temp};
    ScopedEnv m_logEnv{"FAKE_LOG", m_dir / "converter.log"};
    test::FakeMessageBox m_box;
    test::ScriptedDialogs m_dialogs;
    QtSettingsStore m_store{m_dir / "settings.ini"};
    ApplicationTitle m_title{"Vellumar"};
    std::vector<std::byte> m_archive;
    int m_exitCode = -1;
    std::vector<std::string> m_notified;
    std::unique_ptr<Form1> m_form;
};

TEST_F(Form1RunTest, EveryRowShowsWhatBecameOfItsBookAndTheReportCanBeKept) {
    // As the expected statuses show, this fake's outcome depends on each book's name.
    Form1& form = Start("deploy-mixed.sh");
    const std::string a = m_dir.WriteFile("in/a.epub", "epub");
    const std::string bad = m_dir.WriteFile("in/bad-fail.epub", "epub");
    const std::string handed = m_dir.WriteFile("in/c-calibre.epub", "epub");
    for (const std::string& book : {a, bad, handed}) {
        form.ListView1().Add(book);
    }

    StartConverting();

    EXPECT_EQ(Statuses(),
              (std::vector<std::string>{"converted", "failed", "converted by calibre"}));
    EXPECT_FALSE(form.ListView1().topLevelItem(1)->icon(ListView::kStatusColumn).isNull());
    EXPECT_EQ(form.ListView1().topLevelItem(1)->text(ListView::kNameColumn), "bad-fail.epub");
    EXPECT_EQ(form.windowTitle(), "Vellumar");
    const std::string reason = "the converter failed with code 3: Error: the book is damaged";
    // The whole run gives one message, with the failed book and its reason in the details and a
    // button that opens the output folder.
    ASSERT_EQ(m_box.Shown().size(), 1u);
    EXPECT_EQ(m_box.Shown()[0].details, bad + ": " + reason);
    EXPECT_EQ(m_box.Shown()[0].action, "Open output folder");
    EXPECT_TRUE(m_notified.empty());  // short, and nobody turned away

    // The failure's reason, for the row selected.
    form.ListView1().Select(2);
    // Rows are numbered from 1, so row 2 is the failed book.
    EXPECT_EQ(DetailsLine(), "failed: " + reason);

    Button("CopyReport")->click();
    const std::string copied = QApplication::clipboard()->text().toStdString();
    // The clipboard report begins with the summary line; the time after "in" varies and is not
    // compared.
    EXPECT_EQ(copied.rfind("2 of 3 files converted, 1 failed, 0 stopped, in ", 0), 0u) << copied;
    EXPECT_NE(copied.find("\nconverted by calibre: " + handed + " -> " + m_out + "/c-calibre.lit"),
              std::string::npos)
        << copied;

    // The scripted dialog answers the two saves in turn; the first file is read back as JSON and
    // the second as text.
    m_dialogs.saveNames = {m_out + "/report.json", m_out + "/report.txt"};
    Button("SaveReport")->click();
    Button("SaveReport")->click();
    ASSERT_EQ(m_dialogs.saves.size(), 2u);
    EXPECT_EQ(m_dialogs.saves[0].preset, m_out + "/vellumar-report.txt");
    const QJsonArray files =
        QJsonDocument::fromJson(QByteArray::fromStdString(ReadFile(m_out + "/report.json")))
            .object()["files"]
            .toArray();
    ASSERT_EQ(files.size(), 3);
    EXPECT_EQ(files[2].toObject()["converter"].toString(), "calibre");
    EXPECT_EQ(files[1].toObject()["error"].toString().toStdString(), reason);
    EXPECT_EQ(ReadFile(m_out + "/report.txt").substr(0, 20), copied.substr(0, 20));

    // A result goes with its row.
    form.ListView1().Remove(2);
    // Removing row 2 drops its result too, which leaves two.
    EXPECT_EQ(form.ListView1().Results().size(), 2u);
}

TEST_F(Form1RunTest, StopFinishesTheBookInHandAndTheWindowStaysForTheNextRun) {
    // Each fake conversion sleeps 0.3 s, which gives the timer time to act while the first book is
    // in hand.
    ScopedEnv sleep("FAKE_SLEEP", "0.3");
    Form1& form = Start("deploy-mixed.sh");
    std::vector<std::string> books;
    for (const char* name : {"a.epub", "b.epub", "c.epub"}) {
        books.push_back(m_dir.WriteFile(std::string("in/") + name, "epub"));
        form.ListView1().Add(books.back());
    }
    std::string titleWhileRunning;
    std::string captionWhileRunning;
    QTimer stopper;
    // Every 20 ms the timer checks the log. Once it shows the first start, the title and caption
    // are recorded a single time and the button, now the stop button, is pressed.
    QObject::connect(&stopper, &QTimer::timeout, [&] {
        if (!Log().empty() && titleWhileRunning.empty()) {
            titleWhileRunning = form.windowTitle().toStdString();
            captionWhileRunning = Button("PushButton2")->text().toStdString();
            Button("PushButton2")->click();  // now "Stop Converting"
        }
    });
    stopper.start(20);

    StartConverting();

    // The title counts the book in hand against the total.
    EXPECT_EQ(titleWhileRunning, "1 of 3 \u2013 Vellumar");
    EXPECT_EQ(captionWhileRunning, "&Stop Converting");
    // Only the first book was started, and no output of any other book exists.
    EXPECT_EQ(Log().size(), 1u);
    EXPECT_EQ(OutEntries(), "a.lit;");  // no partial file of another book
    EXPECT_EQ(Statuses(), (std::vector<std::string>{"converted", "stopped", "stopped"}));
    EXPECT_EQ(m_box.Texts(), std::vector<std::string>{"Done.\n\n1 of 3 files converted in T.\n2 "
                                                      "files were not converted, because the "
                                                      "batch was stopped."});
    EXPECT_TRUE(form.isVisible());
    // -1 means exitProcess was never called, so stopping does not end the program.
    EXPECT_EQ(m_exitCode, -1);
    EXPECT_EQ(Button("PushButton2")->text(), "&Start Converting");
    EXPECT_TRUE(Button("PushButton2")->isEnabled());

    // The next run converts them all again.
    stopper.stop();
    // Shortens the delay for the second run.
    ScopedEnv quick("FAKE_SLEEP", "0");
    StartConverting();
    EXPECT_EQ(Statuses(), (std::vector<std::string>{"converted", "converted", "converted"}));
}

TEST_F(Form1RunTest, TheSameBookIsListedOnceAndTheWindowSaysSo) {
    Form1& form = Start("deploy-writes.sh");
    const std::string book = m_dir.WriteFile("in/x/book.epub", "epub");
    const std::string link = m_dir / "in/link.epub";
    // A symbolic link to the first book, plus a different book with the same file name in another
    // folder.
    ASSERT_EQ(::symlink(book.c_str(), link.c_str()), 0);
    const std::string other = m_dir.WriteFile("in/y/book.epub", "epub");

    form.ListView1_OLEDragDrop({book});
    // The second drop gives the first book again through a path with ./ and //, again through the
    // link, and a new book; only the new book is added.
    form.ListView1_OLEDragDrop({m_dir / "in/./x//book.epub", link, other});

    ASSERT_EQ(form.ListView1().Count(), 2);
    EXPECT_EQ(form.ListView1().Text(2), other);
    // The two repeats are counted in one line under the list.
    EXPECT_EQ(DetailsLine(), "2 files were already in the list and were not added again.");
}

// A second start of the program with files hands them to this window, over
// the socket in the user's private runtime folder, and ends.
TEST_F(Form1RunTest, ASecondStartAddsItsFilesToTheFirstWindow) {
    // The runtime folder is limited to its owner, because the socket path uses it only then, as
    // the next test checks.
    const std::string runtime = m_dir.MakeDir("runtime");
    ::chmod(runtime.c_str(), 0700);
    ScopedEnv runtimeEnv("XDG_RUNTIME_DIR", runtime);
    Form1& form = Start("deploy-writes.sh");
    SingleInstance instance(InstanceSocketPath());
    // This window listens on the socket and adds whatever paths another start sends.
    ASSERT_TRUE(instance.Listen(
        [&](const std::vector<std::string>& paths) { form.AddFromAnotherStart(paths); }));
    const std::string book = m_dir.WriteFile("in/second start.epub", "epub");

    QProcess second;
    second.setProcessChannelMode(QProcess::ForwardedChannels);
    // The real program, started with a book, must find the listener, hand the path over and end
    // with status 0. The name holds a space, which must arrive unchanged.
    second.start(QStringLiteral(VELLUMAR_WINDOW_PROGRAM), {QString::fromStdString(book)});

    EXPECT_TRUE(QTest::qWaitFor([&] { return form.ListView1().Count() == 1; }, 20000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return second.state() == QProcess::NotRunning; }, 20000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    ASSERT_EQ(form.ListView1().Count(), 1);
    EXPECT_EQ(form.ListView1().Text(1), book);
}

TEST(InstanceSocket, OnlyAFolderNobodyElseMayEnterHoldsIt) {
    TempDir dir;
    // One folder others may enter, and one that only its owner may enter.
    const std::string open = dir.MakeDir("open");
    ::chmod(open.c_str(), 0755);
    const std::string closed = dir.MakeDir("closed");
    ::chmod(closed.c_str(), 0700);
    ScopedEnv cache("XDG_CACHE_HOME", dir / "cache");
    {
        ScopedEnv runtime("XDG_RUNTIME_DIR", closed);
        EXPECT_EQ(InstanceSocketPath().rfind(closed + "/vellumar-", 0), 0u);
    }
    ScopedEnv runtime("XDG_RUNTIME_DIR", open);
    const std::string fallback = InstanceSocketPath();
    // With an open runtime folder, the socket moves under the cache folder.
    EXPECT_EQ(fallback.rfind(dir / "cache/vellumar-instance/vellumar-", 0), 0u) << fallback;
    struct stat info {};
    ASSERT_EQ(::stat((dir / "cache/vellumar-instance").c_str(), &info), 0);
    // The created folder grants no permission to group or others.
    EXPECT_EQ(info.st_mode & 077, 0u);
}

TEST_F(Form1RunTest, RowsWithOneResultNameGiveOneResultAndNameTheBookThatHasIt) {
    Form1& form = Start("deploy-writes.sh");
    // Two books with the same file name in different folders map to the same result name in the
    // one output folder.
    const std::string first = m_dir.WriteFile("a/x/book.epub", "epub");
    const std::string second = m_dir.WriteFile("a/y/book.epub", "epub");
    form.ListView1().Add(first);
    form.ListView1().Add(second);

    StartConverting();

    EXPECT_EQ(ReadFile(m_out + "/book.lit"), "converted " + first + "\n");
    // Only the first book reached the converter. The second was refused without a start, and the
    // message names the book whose result it would overwrite.
    EXPECT_EQ(Log().size(), 1u);
    EXPECT_EQ(m_box.Texts(),
              std::vector<std::string>{"Done.\n\n1 of 2 files converted in T.\n1 of 2 files could "
                                       "not be converted:\n" +
                                       second + ": not converted, because the result of " + first +
                                       " has the same name and was made in this run"});
}

TEST_F(Form1RunTest, ClosingTheWindowDuringARunCompletesTheBookBeingConverted) {
    // A one-second conversion, so the window can be closed while the first book is in hand.
    ScopedEnv sleep("FAKE_SLEEP", "1");
    Form1& form = Start("deploy-slow.sh");
    const std::string a = m_dir.WriteFile("in/a.epub", "epub");
    // An older result for a, which the run must replace.
    m_dir.WriteFile("out/a.lit", "from an earlier run");
    form.ListView1().Add(a);
    form.ListView1().Add(m_dir.WriteFile("in/b.epub", "epub"));
    QTimer closer;
    // Fires every 20 ms and closes the window once the first conversion has started.
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (!Log().empty() && form.isVisible()) {
            form.close();
            // Not yet: the book in hand comes first.
            EXPECT_EQ(m_exitCode, -1);
        }
    });
    closer.start(20);

    StartConverting();

    EXPECT_FALSE(form.isVisible());
    // The window closed after the book in hand was finished, and exitProcess received 0.
    EXPECT_EQ(m_exitCode, 0);
    EXPECT_EQ(ReadFile(m_out + "/a.lit"), "converted slowly " + a + "\n");
    // Only a's result exists and the converter started once, so b was never begun, and no summary
    // message appeared.
    EXPECT_EQ(OutEntries(), "a.lit;");
    EXPECT_EQ(Log().size(), 1u);
    EXPECT_TRUE(m_box.Shown().empty());
    // Nothing is left at this path in the temp folder once the run ends.
    EXPECT_FALSE(std::filesystem::exists(m_temp + "/calibre"));
}

TEST_F(Form1RunTest, DroppedNameThatIsNotUtf8IsShownReadablyAndConvertedByItsBytes) {
    Form1& form = Start("deploy-writes.sh");
    // The byte 0xff makes the file name invalid UTF-8.
    const std::string odd = m_dir.WriteFile("in/b\xffk.epub", "epub");
    // As a file manager sends it: the name's bytes percent-encoded.
    QMimeData data;
    // Every byte except '/' and unreserved characters is percent-encoded, so the raw 0xff reaches
    // the drop intact.
    data.setData(QStringLiteral("text/uri-list"),
                 "file://" + QByteArray::fromStdString(odd).toPercentEncoding("/") + "\r\n");
    QWidget* viewport = form.ListView1().viewport();
    // The drag enters the viewport before the drop, in the same order as a real drag.
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &enter);
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &drop);

    ASSERT_EQ(form.ListView1().Count(), 1);
    // The list keeps the path's exact bytes, while the name column shows U+FFFD in place of the
    // bad byte.
    EXPECT_EQ(form.ListView1().Text(1), odd);
    EXPECT_EQ(form.ListView1().topLevelItem(0)->text(ListView::kNameColumn),
              QStringLiteral("b") + QChar(0xFFFD) + QStringLiteral("k.epub"));

    StartConverting();

    EXPECT_EQ(m_box.Texts(), std::vector<std::string>{"Done.\n\n1 of 1 file converted in T."});
    ASSERT_EQ(Log().size(), 1u);
    // The log's first field shows the converter was given the exact bytes, and the result name
    // below keeps them too.
    EXPECT_EQ(Log()[0].substr(0, odd.size() + 1), odd + "|");
    EXPECT_EQ(ReadFile(m_out + "/b\xffk.lit"), "converted " + odd + "\n");
}

}  // namespace
}  // namespace vellumar
