/*
 * Tests drive the main window, Form1, through a fixture that builds it from a Form1Services bundle
 * of fakes. The bundle holds a recording message box, scripted dialogs that fail on any unscripted
 * question and a settings store on a file in a temporary folder. Lambdas in it answer random
 * draws, folders, cursor position and process exit from fixture fields. Each test sets those
 * fields, then calls Start, which destroys any previous window and builds a fresh one on the same
 * store, so a restart sees what the last window wrote. Tests then find controls by object name,
 * send synthetic key, mouse and drag events, and check the list rows, the stored keys and the
 * boxes shown.
 */
#include <gtest/gtest.h>

#include <QDragMoveEvent>
#include <QDropEvent>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QUrl>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/Form1.h"
#include "settings/QtSettingsStore.h"
#include "tests/app/QtApp.h"
#include "tests/support/FakeMessageBox.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/TempDir.h"
#include "tests/support/TmpfsMount.h"

namespace vellumar {
namespace {

using test::FakeMessageBox;
using test::ScriptedDialogs;

// An unscripted dialog fails the test, so no test ever waits on a real one.
ScriptedDialogs StrictDialogs() {
    ScriptedDialogs dialogs;
    // The hook gets a description of the unanswered request. ADD_FAILURE records a non-fatal
    // failure, so the test goes on and reports every unscripted request rather than stopping at
    // the first.
    dialogs.onUnscripted = [](const std::string& asked) {
        ADD_FAILURE() << "unscripted " << asked;
    };
    return dialogs;
}

using test::TempDir;
using Rows = std::vector<std::string>;

// A Form1 on a settings file of its own, with a desktop folder and program
// folder in a temporary folder and every outside effect recorded.
class Form1Test : public ::testing::Test {
  protected:
    Form1Test() {
        // A QApplication must exist before any widget is built. The three folders are made before
        // any Start, so the desktop and program folders exist unless a test repoints them.
        test::EnsureApplication();
        m_desktop = m_dir.MakeDir("Desktop");
        m_home = m_dir.MakeDir("home");
        m_program = m_dir.MakeDir("program");
    }

    // (Re)starts the window as the program does: a new Form1 on the same
    // store, then Form_Load.
    Form1& Start(bool load = true) {
        // The old window is destroyed first, so at most one Form1 at a time uses the shared store,
        // box and dialogs.
        m_form.reset();
        // The lambdas read the fixture fields each time they are called. Values a test sets before
        // Start, or changes afterwards, therefore reach the window.
        Form1Services services{
            .box = m_box,
            .dialogs = m_dialogs,
            .settings = m_store,
            .title = m_title,
            .programFolder = m_program,
            .homePage = m_homePage,
            .random = [this] { return m_random; },
            .desktopFolder = [this] { return m_desktop; },
            .homeFolder = [this] { return m_home; },
            .openUrl = [this](const std::string& address) { m_opened.push_back(address); },
            .cursorScreenY = [this] { return m_screenY; },
            .exitProcess = [this](int code) { m_exitCode = code; },
            .resourceLoader = m_loader,
        };
        m_form = std::make_unique<Form1>(std::move(services));
        // With load false the window is constructed but Form_Load is not called.
        if (load) {
            m_form->Form_Load();
        }
        return *m_form;
    }

    template <typename T>
    T* Control(const char* name) {
        // findChild searches all descendants by objectName. A missing control is a non-fatal
        // failure that names it, and nullptr is still returned to the caller.
        T* control = m_form->findChild<T*>(QString::fromUtf8(name));
        EXPECT_NE(control, nullptr) << name;
        return control;
    }

    void AddRows(const Rows& rows) {
        for (const std::string& row : rows) {
            m_form->ListView1().Add(row);
        }
    }

    Rows ListRows() {
        Rows rows;
        // Rows are numbered from 1 through Count, as ListView's Text takes them.
        for (int row = 1; row <= m_form->ListView1().Count(); ++row) {
            rows.push_back(m_form->ListView1().Text(row));
        }
        return rows;
    }

    QPoint RowCentre(int row) {
        ListView& list = m_form->ListView1();
        // Rows here are 1-based and topLevelItem is 0-based, so row 2 is item 1. The rectangle is
        // in viewport coordinates, the same ones SendMouse delivers in.
        return list.visualItemRect(list.topLevelItem(row - 1)).center();
    }

    // A pointer move over `widget` at `at`, as the window system delivers it.
    static void MoveOver(QWidget* widget, QPoint at) {
        // The global position is mapped from the widget, so the event looks like a real pointer at
        // that spot on the screen.
        QMouseEvent event(QEvent::MouseMove, at, widget->mapToGlobal(at), Qt::NoButton,
                          Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(widget, &event);
    }

    void SendMouse(QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
        QWidget* viewport = m_form->ListView1().viewport();
        // The button that caused the event is always the left one, while `buttons` gives what is
        // held afterwards. A move during a carry passes LeftButton and a release passes NoButton.
        // The events go to the viewport, where the tree view takes its mouse input.
        QMouseEvent event(type, at, viewport->mapToGlobal(at), Qt::LeftButton, buttons,
                          Qt::NoModifier);
        QApplication::sendEvent(viewport, &event);
    }

    TempDir m_dir;
    std::string m_desktop;
    std::string m_home;
    std::string m_program;
    // The settings file lies in this test's own temporary folder, so what one test stores does not
    // reach another.
    QtSettingsStore m_store{m_dir / "Korvane.ini"};
    FakeMessageBox m_box;
    ScriptedDialogs m_dialogs = StrictDialogs();
    ApplicationTitle m_title{"vellumar"};
    std::string m_homePage;
    // The opening band tested below starts at 0.06 and stops short of 0.07. A draw of 0.5 lies
    // outside it, and the home page is empty by default anyway.
    double m_random = 0.5;
    int m_screenY = 330;
    std::vector<std::string> m_opened;
    std::optional<int> m_exitCode;
    // Any attempt to deploy the converter fails the test unless a test replaces the loader, as the
    // hundred-books test does.
    Deployment::ResourceLoader m_loader = [] {
        ADD_FAILURE() << "the converter was deployed";
        return std::span<const std::byte>();
    };
    std::unique_ptr<Form1> m_form;
};

TEST_F(Form1Test, FirstStartShowsTheDesignedWindowAndDefaults) {
    Form1& form = Start();
    // A first start on an empty store shows no box at all.
    EXPECT_TRUE(m_box.Shown().empty());
    EXPECT_EQ(form.windowTitle(), "Vellumar");
    EXPECT_EQ(m_title.Text(), "Vellumar");
    EXPECT_EQ(form.size(), QSize(536, 445));
    EXPECT_TRUE(form.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_EQ(form.palette().color(QPalette::Window), QColor(Qt::white));

    ListView& list = form.ListView1();
    // The list leaves the line under it room for the selected row's result.
    EXPECT_EQ(list.geometry(), QRect(8, 8, 520, 142));
    EXPECT_EQ(Control<QLineEdit>("Details")->geometry(), QRect(8, 154, 304, 23));
    EXPECT_EQ(list.headerItem()->text(0), "EPUB File(s)");
    EXPECT_EQ(list.headerItem()->text(1), "Folder");
    EXPECT_EQ(list.headerItem()->text(2), "Status");
    EXPECT_TRUE(list.toolTip().startsWith("Drag and drop files here."));
    EXPECT_EQ(Control<QPushButton>("PushButton2")->text(), "&Start Converting");
    EXPECT_EQ(Control<QPushButton>("PushButton7")->geometry(), QRect(272, 217, 256, 27));

    // Grown, the list takes the height and every control the width; the
    // buttons below keep to the bottom.
    form.show();
    // Both dimensions grow by 300. The list takes all of it, 520 to 820 wide and 142 to 442 high.
    // PushButton7 takes half the width: it moves right by 150 (272 to 422) and grows by 150 (256
    // to 406).
    form.resize(836, 745);
    EXPECT_EQ(list.geometry(), QRect(8, 8, 820, 442));
    EXPECT_EQ(Control<QPushButton>("PushButton7")->geometry(), QRect(422, 517, 406, 27));
    // PushButton2 spans the full width and stays 69 pixels above the bottom edge (745 − 676).
    EXPECT_EQ(Control<QPushButton>("PushButton2")->geometry(), QRect(8, 676, 820, 27));
    EXPECT_EQ(Control<QPushButton>("PushButton9")->geometry(), QRect(700, 20, 40, 23));
    form.hide();
    EXPECT_EQ(Control<QGroupBox>("Frame1")->title(), "Save Option");
    EXPECT_EQ(Control<QLineEdit>("Text1")->parentWidget(), Control<QGroupBox>("Frame3"));

    // With no stored folder, the box starts at the desktop folder with a trailing slash.
    EXPECT_EQ(form.Text1Text(), m_desktop + "/");
    EXPECT_TRUE(form.Option1Selected());
    EXPECT_FALSE(form.Option2Selected());
    EXPECT_TRUE(Control<QGroupBox>("Frame3")->isEnabled());
    // The restore of the box counts as a change and is written back; the
    // options are written only when clicked.
    EXPECT_EQ(m_store.Read("Text1", "missing"), m_desktop + "/");
    EXPECT_EQ(m_store.Read("Option1", "missing"), "missing");
}

TEST_F(Form1Test, WithoutADesktopFolderTheDefaultIsHome) {
    // The desktop folder now names a path that does not exist, so the default falls back to the
    // home folder.
    m_desktop = m_dir / "no such desktop";
    EXPECT_EQ(Start().Text1Text(), m_home + "/");
}

TEST_F(Form1Test, OptionsAreStoredWhenClickedAndRestoredAtTheNextStart) {
    Start();
    // A click stores both options as the texts "False" and "True". It also disables Frame3, the
    // frame that holds the folder box.
    Control<QRadioButton>("Option2")->click();
    EXPECT_EQ(m_store.Read("Option1", ""), "False");
    EXPECT_EQ(m_store.Read("Option2", ""), "True");
    EXPECT_FALSE(Control<QGroupBox>("Frame3")->isEnabled());

    // The restart reads the same store, so Option2 and the disabled frame come back.
    Form1& again = Start();
    EXPECT_FALSE(again.Option1Selected());
    EXPECT_TRUE(again.Option2Selected());
    EXPECT_FALSE(Control<QGroupBox>("Frame3")->isEnabled());

    Control<QRadioButton>("Option1")->click();
    EXPECT_EQ(m_store.Read("Option1", ""), "True");
    EXPECT_EQ(m_store.Read("Option2", ""), "False");
    EXPECT_TRUE(Control<QGroupBox>("Frame3")->isEnabled());
}

TEST_F(Form1Test, StoredOptionTextsAreReadAsBooleans) {
    struct Case {
        const char* option1;
        const char* option2;
        bool selected1;
        bool selected2;
    };
    // "-1" and "1" both read as true and "0" as false. "FALSE" and "false" are matched without
    // regard to case. When both are true, Option2 is applied after Option1 and the exclusive radio
    // buttons leave only Option2.
    const std::vector<Case> cases = {
        {"-1", "0", true, false},
        {"0", "1", false, true},
        {"FALSE", "false", false, false},  // neither: the folder frame is off
        {"True", "True", false, true},     // choosing Option2 clears Option1
    };
    // Each case writes both keys and then restarts on the same store.
    for (const Case& c : cases) {
        m_store.Write("Option1", c.option1);
        m_store.Write("Option2", c.option2);
        Form1& form = Start();
        EXPECT_EQ(form.Option1Selected(), c.selected1) << c.option1 << " " << c.option2;
        EXPECT_EQ(form.Option2Selected(), c.selected2) << c.option1 << " " << c.option2;
        // Frame3 is enabled exactly when Option1 ends up selected, whatever the stored texts were.
        EXPECT_EQ(Control<QGroupBox>("Frame3")->isEnabled(), c.selected1);
    }
    // None of these texts is reported as an error.
    EXPECT_TRUE(m_box.Shown().empty());
}

TEST_F(Form1Test, AStoredNonBooleanIsReportedAndTheWindowStillOpens) {
    // "maybe" is not a boolean text. Text1 gets a valid value, so the test can show that later
    // steps of Form_Load still run.
    m_store.Write("Option1", "maybe");
    m_store.Write("Text1", "/srv/out/");
    Form1& form = Start();
    // Exactly one error box is shown, not one per key.
    ASSERT_EQ(m_box.Shown().size(), 1u);
    EXPECT_EQ(m_box.Shown()[0].title, "Application Error");
    // rfind from position 0 returns 0 only when the text begins with the given prefix, so this
    // checks the start of the report.
    EXPECT_EQ(m_box.Shown()[0].text.rfind("Type mismatch\r\nin Vellumar2021/08/31.Form1.Form_Load "
                                          "at line 138",
                                          0),
              0u)
        << m_box.Shown()[0].text;
    // Option1 stays as designed; the steps after the failing one ran.
    EXPECT_TRUE(form.Option1Selected());
    EXPECT_TRUE(Control<QGroupBox>("Frame3")->isEnabled());
    EXPECT_EQ(form.Text1Text(), "/srv/out/");
    EXPECT_EQ(form.ListView1().headerItem()->text(0), "EPUB File(s)");
}

TEST_F(Form1Test, EveryChangeOfTheBoxIsStoredAndAnEmptiedBoxStaysEmpty) {
    Start();
    QLineEdit* text1 = Control<QLineEdit>("Text1");
    // Clearing the box first makes keyClicks build the text from empty.
    text1->clear();
    QTest::keyClicks(text1, "/tmp/b");
    EXPECT_EQ(m_store.Read("Text1", ""), "/tmp/b");
    // Text inserted without keystrokes, non-ASCII included, is stored at once.
    text1->insert(QStringLiteral("ü"));
    EXPECT_EQ(m_store.Read("Text1", ""), "/tmp/bü");
    text1->clear();
    // The "missing" default tells an empty stored value apart from an absent key.
    EXPECT_EQ(m_store.Read("Text1", "missing"), "");
    // A stored empty text is restored as empty rather than replaced by the desktop default.
    EXPECT_EQ(Start().Text1Text(), "");
}

// A settings file that cannot be read, or cannot be written, is reported once
// while the window is open: not for every key read at start-up, nor at every
// keystroke in the folder box.
TEST_F(Form1Test, AnUnusableSettingsFileIsReportedOnce) {
    struct Case {
        const char* name;
        bool readOnlyFileSystem;
    };
    for (const Case c : {Case{"a folder where the file should be", false},
                         Case{"a read-only file system", true}}) {
        // SCOPED_TRACE names the case in every failure inside this iteration.
        SCOPED_TRACE(c.name);
        m_form.reset();
        m_box.Clear();
        const std::string folder = m_dir.MakeDir(std::string("settings ") + c.name);
        // A small tmpfs is mounted over the folder. Mounting or making it read-only can fail
        // without the needed rights, and then only the read-only case is skipped, with a note on
        // stderr rather than a failure.
        test::TmpfsMount mount(folder, "size=64k");
        QtSettingsStore store(folder + "/Korvane.ini");
        if (c.readOnlyFileSystem) {
            if (!mount.Mounted() || !mount.MakeReadOnly()) {
                std::cerr << "read-only settings not tried: " << mount.Error() << "\n";
                continue;
            }
        } else {
            // Here a folder is made at the settings file's own path, so the file can be neither
            // read nor written. This case does not depend on the mount succeeding.
            m_dir.MakeDir(std::string("settings ") + c.name + "/Korvane.ini");
        }
        // homePage and resourceLoader are left at their Form1Services defaults. The other effects
        // are discarded, since only the boxes are checked.
        Form1Services services{
            .box = m_box,
            .dialogs = m_dialogs,
            .settings = store,
            .title = m_title,
            .programFolder = m_program,
            .random = [this] { return m_random; },
            .desktopFolder = [this] { return m_desktop; },
            .homeFolder = [this] { return m_home; },
            .openUrl = [](const std::string&) {},
            .cursorScreenY = [] { return 0; },
            .exitProcess = [](int) {},
        };
        m_form = std::make_unique<Form1>(std::move(services));
        m_form->Form_Load();
        // Start-up reads five keys and records the sample folder.
        EXPECT_EQ(m_box.Shown().size(), 1u);

        // Ten keystrokes and two clicks would each write the store, yet the count stays at the one
        // box from start-up.
        QTest::keyClicks(Control<QLineEdit>("Text1"), "/srv/books");
        Control<QRadioButton>("Option2")->click();
        Control<QRadioButton>("Option1")->click();
        ASSERT_EQ(m_box.Shown().size(), 1u);
        EXPECT_NE(m_box.Shown()[0].text.find("Path/File access error"), std::string::npos)
            << m_box.Shown()[0].text;
        // The window is destroyed before this iteration's store and mount go out of scope.
        m_form.reset();
    }
}

TEST_F(Form1Test, TheFolderButtonFillsTheBoxAndRemembersTheFolder) {
    Form1& form = Start();
    const std::string before = form.Text1Text();

    // An empty answer from the folder dialog stands for a cancel.
    m_dialogs.folders.push_back("");  // cancel
    form.PushButton9_Click();
    EXPECT_EQ(form.Text1Text(), before);
    // A cancel changes neither the box nor either stored key.
    EXPECT_EQ(m_store.Read("LastFolderDot", "missing"), "missing");
    EXPECT_EQ(m_store.Read("Text1", ""), before);

    m_dialogs.folders.push_back("/media/My Books");
    form.PushButton9_Click();
    // The box gets a trailing slash while LastFolderDot keeps the chosen folder as returned.
    EXPECT_EQ(form.Text1Text(), "/media/My Books/");
    EXPECT_EQ(m_store.Read("Text1", ""), "/media/My Books/");
    EXPECT_EQ(m_store.Read("LastFolderDot", ""), "/media/My Books");

    // The root already ends in a slash, so the box shows "/" and not "//".
    m_dialogs.folders.push_back("/");
    Start().PushButton9_Click();  // after a restart it opens on the last folder
    EXPECT_EQ(m_form->Text1Text(), "/");
    EXPECT_EQ(m_store.Read("LastFolderDot", ""), "/");

    // Every browse is recorded, the cancelled one included. With no last folder stored, the first
    // browse opens on an empty text; the third opens on the folder stored before the restart.
    ASSERT_EQ(m_dialogs.browses.size(), 3u);
    EXPECT_EQ(m_dialogs.browses[0].title, "Please select folder:");
    EXPECT_EQ(m_dialogs.browses[0].text, "");
    EXPECT_EQ(m_dialogs.browses[2].text, "/media/My Books");
    EXPECT_TRUE(m_box.Shown().empty());
}

TEST_F(Form1Test, PointerFollowsTheMouseUnlessBusy) {
    // The hand cursor file must be in the program folder before Start, which is when the window
    // loads it.
    std::filesystem::copy_file(VELLUMAR_SOURCE_DIR "/app/art/HAND-M.CUR",
                               m_program + "/HAND-M.CUR");
    Form1& form = Start();
    ASSERT_TRUE(form.HasHandPointer());
    QPushButton* button = Control<QPushButton>("PushButton1");
    MoveOver(button, QPoint(5, 5));
    // Over a button the pointer is the custom hand, which Qt reports as a bitmap cursor.
    EXPECT_EQ(form.MousePointer(), IWindowPointer::kCustom);
    EXPECT_EQ(form.cursor().shape(), Qt::BitmapCursor);
    MoveOver(&form, QPoint(2, 440));  // the window's background
    EXPECT_EQ(form.MousePointer(), IWindowPointer::kDefault);

    // While busy, every control keeps the busy pointer, whatever it would show otherwise.
    form.SetMousePointer(IWindowPointer::kBusy);
    for (const char* name : {"PushButton1", "PushButton2", "PushButton9"}) {
        MoveOver(Control<QPushButton>(name), QPoint(3, 3));
        EXPECT_EQ(form.MousePointer(), IWindowPointer::kBusy) << name;
    }
    MoveOver(&form, QPoint(2, 440));
    // Moving to the background and then onto the list does not drop the busy state either.
    MoveOver(form.ListView1().viewport(), QPoint(3, 3));
    EXPECT_EQ(form.MousePointer(), IWindowPointer::kBusy);
    // Busy also sets an application-wide override wait cursor, and the default pointer removes it
    // again.
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);

    form.SetMousePointer(IWindowPointer::kDefault);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(Form1Test, WithoutTheHandFileTheButtonsShowTheArrow) {
    Form1& form = Start();
    EXPECT_FALSE(form.HasHandPointer());
    MoveOver(Control<QPushButton>("PushButton6"), QPoint(5, 5));
    // Without the file the buttons still report the custom pointer, but its shape is the plain
    // arrow, and no error is shown.
    EXPECT_EQ(form.MousePointer(), IWindowPointer::kCustom);
    EXPECT_EQ(form.cursor().shape(), Qt::ArrowCursor);
    EXPECT_TRUE(m_box.Shown().empty());
}

TEST_F(Form1Test, RemovalAndClearingAreRefusedWhileBusy) {
    Form1& form = Start();
    AddRows({"/b/one.epub", "/b/two.epub", "/b/three.epub"});
    ListView& list = form.ListView1();
    list.Select(2);

    form.SetMousePointer(IWindowPointer::kBusy);
    // While busy, the Delete key, a double-click on a row and the clear button all leave the three
    // rows as they were.
    QTest::keyClick(&list, Qt::Key_Delete);
    QTest::mouseDClick(list.viewport(), Qt::LeftButton, Qt::NoModifier, RowCentre(2));
    Control<QPushButton>("PushButton6")->click();
    EXPECT_EQ(ListRows(), (Rows{"/b/one.epub", "/b/two.epub", "/b/three.epub"}));

    form.SetMousePointer(IWindowPointer::kDefault);
    // The row is selected again before Delete, which removes the selected row, here the second.
    list.Select(2);
    QTest::keyClick(&list, Qt::Key_Delete);
    EXPECT_EQ(ListRows(), (Rows{"/b/one.epub", "/b/three.epub"}));
    // A double-click removes the row under the pointer, here the first.
    QTest::mouseDClick(list.viewport(), Qt::LeftButton, Qt::NoModifier, RowCentre(1));
    EXPECT_EQ(ListRows(), (Rows{"/b/three.epub"}));
    Control<QPushButton>("PushButton6")->click();
    EXPECT_EQ(list.Count(), 0);
    // On an empty list nothing happens and nothing is shown.
    QTest::keyClick(&list, Qt::Key_Delete);
    // On an empty list both gestures do nothing, and no box reports it.
    QTest::mouseDClick(list.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_TRUE(m_box.Shown().empty());
}

TEST_F(Form1Test, CarryingARowWithTheMouseExchangesRows) {
    struct Case {
        const char* name;
        Rows rows;
        std::vector<int> movesOver;
        Rows expected;
    };
    // Each move over a row exchanges it with the carried row, so row 1 travels down. [1,2,3,4]
    // becomes [2,1,3,4] over row 2, then [2,3,1,4] over row 3 and [2,3,4,1] over row 4.
    const std::vector<Case> cases = {
        {"row 1 over rows 2, 3 and 4",
         {"/b/1.epub", "/b/2.epub", "/b/3.epub", "/b/4.epub"},
         {2, 3, 4},
         {"/b/2.epub", "/b/3.epub", "/b/4.epub", "/b/1.epub"}},
        {"equal texts never exchange", {"/b/x.epub", "/b/x.epub"}, {2}, {"/b/x.epub", "/b/x.epub"}},
    };
    // The drag icon must be in the program folder before Start for the carry pointer to become a
    // bitmap.
    std::filesystem::copy_file(VELLUMAR_SOURCE_DIR "/app/art/drag.ico", m_program + "/drag.ico");
    for (const Case& c : cases) {
        Form1& form = Start();
        AddRows(c.rows);
        SendMouse(QEvent::MouseButtonPress, RowCentre(1), Qt::LeftButton);
        EXPECT_EQ(form.ListView1().ListPointer(), IWindowPointer::kCustom);
        EXPECT_EQ(form.ListView1().viewport()->cursor().shape(), Qt::BitmapCursor);
        for (int row : c.movesOver) {
            SendMouse(QEvent::MouseMove, RowCentre(row), Qt::LeftButton);
        }
        // The release is sent at the last row, with no button held afterwards.
        SendMouse(QEvent::MouseButtonRelease, RowCentre(c.movesOver.back()), Qt::NoButton);
        EXPECT_EQ(ListRows(), c.expected) << c.name;
        // Releasing ends the carry and sets the list pointer back to the arrow.
        EXPECT_EQ(form.ListView1().ListPointer(), IWindowPointer::kArrow);
    }
    // This checks the last case, where no exchange ran, so the selection stays on the pressed row
    // 1.
    EXPECT_EQ(m_form->ListView1().SelectedRow(), 1);  // no exchange, no new selection
    EXPECT_TRUE(m_box.Shown().empty());
}

TEST_F(Form1Test, OnlyListsOfLocalFilesMayBeDroppedOnTheList) {
    Form1& form = Start();
    form.show();
    QWidget* viewport = form.ListView1().viewport();
    // An event that is not accepted counts as refused, whatever its drop action says.
    const auto dragOver = [&](QMimeData& data) {
        QDragEnterEvent event(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton,
                              Qt::NoModifier);
        QApplication::sendEvent(viewport, &event);
        return event.isAccepted() ? event.dropAction() : Qt::IgnoreAction;
    };
    QMimeData text;
    text.setText(QStringLiteral("/home/ann/book.epub"));
    // Plain text naming a path is refused, and so is a URL that is not a local file.
    EXPECT_EQ(dragOver(text), Qt::IgnoreAction);
    QMimeData web;
    web.setUrls({QUrl(QStringLiteral("https://example.org/book.epub"))});
    EXPECT_EQ(dragOver(web), Qt::IgnoreAction);
    QMimeData files;
    const std::string book = m_dir.WriteFile("in/my book.epub");
    files.setUrls({QUrl::fromLocalFile(QString::fromStdString(book))});
    // A list of local file URLs is accepted as a copy.
    EXPECT_EQ(dragOver(files), Qt::CopyAction);

    // A drop follows the drag that entered the list.
    const auto drop = [&](QMimeData& data) {
        // Each drop is preceded by a drag entering the list, as the window system delivers them.
        dragOver(data);
        QDropEvent event(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &event);
    };
    // Plain text is refused at the drop as well, so no row is added.
    drop(text);
    EXPECT_EQ(form.ListView1().Count(), 0);
    drop(files);
    EXPECT_EQ(ListRows(), (Rows{book}));

    // A file manager proposes a move while Shift is held; the list takes a
    // copy, so the files stay where they are. A source that only moves is
    // refused.
    struct Offer {
        Qt::DropActions actions;
        Qt::DropAction taken;
    };
    // Copy is taken when offered. From move or link, link is taken. A move-only source is refused
    // both on entry and on drop.
    for (const Offer& offer : {Offer{Qt::CopyAction | Qt::MoveAction, Qt::CopyAction},
                               Offer{Qt::MoveAction | Qt::LinkAction, Qt::LinkAction},
                               Offer{Qt::MoveAction, Qt::IgnoreAction}}) {
        SCOPED_TRACE(int(offer.actions));
        QDragEnterEvent enter(QPoint(10, 10), offer.actions, &files, Qt::LeftButton,
                              Qt::ShiftModifier);
        QApplication::sendEvent(viewport, &enter);
        EXPECT_EQ(enter.isAccepted() ? enter.dropAction() : Qt::IgnoreAction, offer.taken);
        QDropEvent event(QPointF(10, 10), offer.actions, &files, Qt::LeftButton, Qt::ShiftModifier);
        QApplication::sendEvent(viewport, &event);
        EXPECT_EQ(event.isAccepted() ? event.dropAction() : Qt::IgnoreAction, offer.taken);
    }
}

TEST_F(Form1Test, TheHomePageOpensOnlyOnTheSeventhDrawOfAHundred) {
    struct Case {
        const char* page;
        double random;
        bool opens;
    };
    // The cases bound the band: 0.06 and 0.0699 open the page, 0.07 and 0.0 do not, so only draws
    // from 0.06 up to just below 0.07 open it. An empty page never opens, even inside the band.
    const std::vector<Case> cases = {
        {"https://vellumar.example/", 0.06, true},    {"https://vellumar.example/", 0.0699, true},
        {"https://vellumar.example/", 0.07, false},   {"https://vellumar.example/", 0.0, false},
        {"https://vellumar.example/", 0.9999, false}, {"", 0.06, false},
    };
    for (const Case& c : cases) {
        // Each case starts with no recorded openings, and every Start makes a new draw.
        m_opened.clear();
        m_homePage = c.page;
        m_random = c.random;
        Start();
        EXPECT_EQ(m_opened, c.opens ? std::vector<std::string>{c.page} : std::vector<std::string>{})
            << c.random;
    }
}

TEST_F(Form1Test, WithTheSkinFileButNoSkinEngineTheDesignedColoursStay) {
    // The skin file exists under the program folder, yet the window, frame and option all keep
    // their white backgrounds, and no box is shown.
    m_dir.WriteFile("program/x/o.cjs", "skin");
    Form1& form = Start();
    EXPECT_EQ(form.palette().color(QPalette::Window), QColor(Qt::white));
    EXPECT_EQ(Control<QGroupBox>("Frame1")->palette().color(QPalette::Window), QColor(Qt::white));
    EXPECT_EQ(Control<QRadioButton>("Option2")->palette().color(QPalette::Window),
              QColor(Qt::white));
    EXPECT_TRUE(m_box.Shown().empty());
}

TEST_F(Form1Test, StartConvertingRunsTheConversion) {
    Start();
    // With an empty list the conversion stops at once with the single box, and the pointer is back
    // to default afterwards.
    Control<QPushButton>("PushButton2")->click();
    EXPECT_EQ(m_box.Texts(), std::vector<std::string>{"No files added."});
    EXPECT_EQ(m_form->MousePointer(), IWindowPointer::kDefault);
}

// A temporary folder that is missing makes the deployment fail: the window
// shows that report and one closing summary, not a box per book.
TEST_F(Form1Test, AMissingTemporaryFolderGivesOneReportAndOneSummaryFor100Books) {
    // TEMP points at a folder that does not exist while `missing` is in scope.
    test::ScopedEnv missing("TEMP", m_dir / "no such temp");
    const std::vector<std::byte> archive(16, std::byte{'P'});
    // This loader returns a 16-byte archive instead of failing, so the deployment gets as far as
    // the missing temporary folder.
    m_loader = [&archive] { return std::span<const std::byte>(archive); };
    Start();
    Rows rows;
    for (int i = 0; i < 100; ++i) {
        rows.push_back(m_dir.WriteFile("books/book " + std::to_string(i) + ".epub"));
    }
    AddRows(rows);
    Control<QPushButton>("PushButton2")->click();
    // Only two boxes appear for 100 books: the deployment report and the summary.
    ASSERT_EQ(m_box.Shown().size(), 2u);
    EXPECT_NE(m_box.Shown()[0].text.find("at line 112"), std::string::npos);
    // The summary text begins with the counts, followed by the first book and the reason it
    // failed.
    EXPECT_EQ(m_box.Texts()[1].rfind("Done.\n\n0 of 100 files converted in T.\n100 of 100 files "
                                     "could not be converted:\n" +
                                         rows[0] + ": the converter could not be deployed",
                                     0),
              0u)
        << m_box.Texts()[1];
    // However many failed, the list is the box's scrolling details.
    EXPECT_EQ(std::count(m_box.Shown()[1].details.begin(), m_box.Shown()[1].details.end(), '\n'),
              99);
    // The pointer is back to default after the failed run.
    EXPECT_EQ(m_form->MousePointer(), IWindowPointer::kDefault);
}

TEST_F(Form1Test, ClosingTheWindowEndsTheProgram) {
    Form1& form = Start();
    form.show();
    form.close();
    // Closing calls exitProcess with 0, which the fixture records instead of ending the process.
    EXPECT_EQ(m_exitCode, 0);
}

}  // namespace
}  // namespace vellumar
