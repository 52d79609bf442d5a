// The user's journey through the real window on a real X display: the first
// start records the samples, the samples and a dropped folder fill the list,
// rows are carried and removed, an output folder is chosen, the real converter
// turns every row into a ".lit" file, and a second start restores the choices.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/ApplicationTitle.h"
#include "app/Form1.h"
#include "app/QtMessageBox.h"
#include "app/ReportDialog.h"
#include "filelist/AddFolder.h"
#include "files/Main.h"
#include "samples/SampleFiles.h"
#include "settings/QtSettingsStore.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/TempDir.h"
#include "tests/support/XServer.h"

namespace vellumar {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using Rows = std::vector<std::string>;

// The test program's one application, on the X server, through the xcb
// platform as the desktop runs it.
QApplication* Application() {
    static test::XServer server("1280x1024x24");
    static QApplication* app = []() -> QApplication* {
        if (server.Display().empty()) {
            return nullptr;
        }
        ::setenv("DISPLAY", server.Display().c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
        static int argc = 1;
        static char name[] = "journey_tests";
        static char* argv[] = {name, nullptr};
        return new QApplication(argc, argv);
    }();
    return app;
}

// Answers the next modal message box with `button` and records its text.
class BoxAnswerer {
  public:
    explicit BoxAnswerer(QMessageBox::StandardButton button) : m_button(button) {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            // The closing message, with its list and action, is a report dialog.
            if (auto* report = dynamic_cast<ReportDialog*>(QApplication::activeModalWidget())) {
                texts.push_back(
                    report->findChild<QLabel*>(QStringLiteral("ReportText"))->text().toStdString());
                titles.push_back(report->windowTitle().toStdString());
                report->accept();
                return;
            }
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr || box->button(m_button) == nullptr) {
                return;
            }
            texts.push_back(box->text().toStdString());
            titles.push_back(box->windowTitle().toStdString());
            box->button(m_button)->click();
        });
        m_timer.start(20);
    }

    Rows texts;
    Rows titles;

  private:
    QMessageBox::StandardButton m_button;
    QTimer m_timer;
};

class Journey : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NE(Application(), nullptr) << "Xvfb could not be started (scripts/deps.sh)";
        ::setenv("TEMP", m_temp.Path().c_str(), 1);
        // The program folder holds the samples as the build and the install
        // put them there.
        fs::create_directories(m_program / "Samples");
        for (const auto& book :
             fs::directory_iterator(fs::path(VELLUMAR_PROGRAM_DIR) / "Samples")) {
            fs::copy_file(book.path(), m_program / "Samples" / book.path().filename());
        }
    }

    Form1& Start() {
        m_form.reset();
        Form1Services services{
            .box = m_box,
            .dialogs = m_dialogs,
            .settings = m_store,
            .title = m_title,
            .programFolder = m_program.string(),
            .openUrl = [this](const std::string& address) { m_opened.push_back(address); },
            .exitProcess = [](int) {},
        };
        m_form = std::make_unique<Form1>(std::move(services));
        m_box.SetOwner(m_form.get());
        m_form->Form_Load();
        m_form->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(m_form.get()));
        return *m_form;
    }

    Rows ListRows() {
        Rows rows;
        for (int row = 1; row <= m_form->ListView1().Count(); ++row) {
            rows.push_back(m_form->ListView1().Text(row));
        }
        return rows;
    }

    template <typename T>
    T* Control(const char* name) {
        T* control = m_form->findChild<T*>(QString::fromUtf8(name));
        EXPECT_NE(control, nullptr) << name;
        return control;
    }

    QPoint RowCentre(int row) {
        ListView& list = m_form->ListView1();
        return list.visualItemRect(list.topLevelItem(row - 1)).center();
    }

    void SendMouse(QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
        QWidget* viewport = m_form->ListView1().viewport();
        QMouseEvent event(type, at, viewport->mapToGlobal(at), Qt::LeftButton, buttons,
                          Qt::NoModifier);
        QApplication::sendEvent(viewport, &event);
    }

    void DropFiles(const Rows& paths) {
        QMimeData data;
        QList<QUrl> urls;
        for (const std::string& path : paths) {
            urls.push_back(QUrl::fromLocalFile(QString::fromStdString(path)));
        }
        data.setUrls(urls);
        QWidget* viewport = m_form->ListView1().viewport();
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton,
                              Qt::NoModifier);
        QApplication::sendEvent(viewport, &enter);
        ASSERT_TRUE(enter.isAccepted());
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &drop);
    }

    TempDir m_dir{"vellumar journey"};
    TempDir m_temp{"vellumar temp"};
    fs::path m_program = fs::path(m_dir.Path()) / "program";
    QtSettingsStore m_store{m_dir / "settings/Korvane.ini"};
    ApplicationTitle m_title{"Vellumar"};
    QtMessageBox m_box{m_title};
    // The folder picker answers from a script; the journey is about the list.
    test::ScriptedDialogs m_dialogs;
    std::vector<std::string> m_opened;
    std::unique_ptr<Form1> m_form;
};

TEST_F(Journey, FillTheListArrangeItAndFindTheChoicesAgain) {
    // First start: the sample folder is recorded.
    Start();
    const std::string samples = (m_program / "Samples").string();
    Rows recorded;
    for (const std::string& name : AddFolder::ListFolderFiles(samples, "*.*")) {
        recorded.push_back(samples + "/" + name);
    }
    ASSERT_GE(recorded.size(), 3u);
    const std::string snapshot = m_store.Read("Snapshot", "");
    ASSERT_FALSE(snapshot.empty());

    // "Load Sample/Example Files", answering No.
    {
        BoxAnswerer no(QMessageBox::No);
        Control<QPushButton>("PushButton7")->click();
        ASSERT_EQ(no.texts.size(), 1u);
        EXPECT_EQ(no.texts[0], kSampleQuestion);
        EXPECT_EQ(no.titles[0], m_title.Text());
    }
    EXPECT_EQ(ListRows(), recorded);
    EXPECT_TRUE(m_opened.empty());

    // A dropped folder adds its files, level by level.
    const std::string in = m_dir / "Bücher zum Lesen";
    m_dir.MakeDir("Bücher zum Lesen/Neu");
    fs::copy_file(recorded.at(0), in + "/alpha.epub");
    fs::copy_file(recorded.at(1), in + "/Neu/beta.EPUB");
    m_dir.WriteFile("Bücher zum Lesen/~lock.epub");
    DropFiles({in});
    Rows expected = recorded;
    expected.push_back(in + "/alpha.epub");
    expected.push_back(in + "/Neu/beta.EPUB");
    EXPECT_EQ(ListRows(), expected);

    // Carry the first row one place down, then remove the last row.
    SendMouse(QEvent::MouseButtonPress, RowCentre(1), Qt::LeftButton);
    SendMouse(QEvent::MouseMove, RowCentre(2), Qt::LeftButton);
    SendMouse(QEvent::MouseButtonRelease, RowCentre(2), Qt::NoButton);
    std::swap(expected[0], expected[1]);
    EXPECT_EQ(ListRows(), expected);
    m_form->ListView1().Select(int(expected.size()));
    QTest::keyClick(&m_form->ListView1(), Qt::Key_Delete);
    expected.pop_back();
    EXPECT_EQ(ListRows(), expected);

    // Choose the output folder.
    const std::string out = m_dir.MakeDir("Ausgabe – LIT");
    m_dialogs.folders.push_back(out);
    Control<QPushButton>("PushButton9")->click();
    EXPECT_EQ(Control<QLineEdit>("Text1")->text().toStdString(), out + "/");

    // "Start Converting" runs the converter archive of the program for every
    // row and closes with "Done.". The program carries its own converter:
    // calibre is out of reach while the run goes (no fallback to it), and is
    // used afterwards only to read the results back.
    {
        const std::string path = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
        ::setenv("PATH", m_dir.MakeDir("nothing on the path").c_str(), 1);
        BoxAnswerer ok(QMessageBox::Ok);
        Control<QPushButton>("PushButton2")->click();
        ::setenv("PATH", path.c_str(), 1);
        ASSERT_EQ(ok.texts.size(), 1u);
        EXPECT_EQ(ok.texts[0].rfind("Done.\n\n" + std::to_string(expected.size()) + " of " +
                                        std::to_string(expected.size()) + " files converted in ",
                                    0),
                  0u)
            << ok.texts[0];
    }
    for (const std::string& source : expected) {
        const std::string lit =
            out + "/" + Main::StripExtension(Main::FileNamePart(source)) + ".lit";
        ASSERT_TRUE(Main::FileExists(lit)) << lit;
        const std::string meta = m_dir / "meta.txt";
        EXPECT_EQ(test::Shell("ebook-meta " + test::ShellQuote(lit) + " >" +
                              test::ShellQuote(meta) + " 2>&1"),
                  0)
            << test::ReadFile(meta);
        EXPECT_NE(test::ReadFile(meta).find("Title"), std::string::npos) << test::ReadFile(meta);
    }
    // The text survives the conversion, non-ASCII letters included.
    const std::string text = m_dir / "cafe.txt";
    ASSERT_EQ(test::Shell("ebook-convert " + test::ShellQuote(out + "/cafe-stories.lit") + " " +
                          test::ShellQuote(text) + " >/dev/null 2>&1"),
              0);
    EXPECT_NE(test::ReadFile(text).find("Grüße"), std::string::npos);

    // The samples again, answering Yes: nothing new, the folder opens.
    {
        BoxAnswerer yes(QMessageBox::Yes);
        Control<QPushButton>("PushButton7")->click();
        EXPECT_EQ(yes.texts.size(), 1u);
    }
    EXPECT_EQ(ListRows(), expected);
    ASSERT_EQ(m_opened.size(), 1u);
    EXPECT_EQ(QUrl(QString::fromStdString(m_opened[0])).toLocalFile().toStdString(), samples + "/");

    // A second start: the choices come back, the list starts empty, and the
    // samples are not recorded again.
    m_dir.WriteFile("program/Samples/later.epub");
    Start();
    EXPECT_EQ(Control<QLineEdit>("Text1")->text().toStdString(), out + "/");
    EXPECT_TRUE(Control<QRadioButton>("Option1")->isChecked());
    EXPECT_TRUE(ListRows().empty());
    EXPECT_EQ(m_store.Read("Snapshot", ""), snapshot);
    {
        BoxAnswerer no(QMessageBox::No);
        Control<QPushButton>("PushButton7")->click();
    }
    EXPECT_EQ(ListRows(), recorded);
}

}  // namespace
}  // namespace vellumar
