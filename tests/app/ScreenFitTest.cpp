// The window and its closing report on real X screens of a given size (Xvfb):
// the report of a batch with 200 failures, and the window at 200 % scale, are
// whole on a 1280x800 screen. Each test makes its own X server and
// application, as the scale is read when an application starts.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <memory>
#include <optional>
#include <string>

#include "app/Form1.h"
#include "app/QtMessageBox.h"
#include "app/ReportDialog.h"
#include "convert/BatchReport.h"
#include "settings/QtSettingsStore.h"
#include "tests/support/FakeMessageBox.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/ScriptedDialogs.h"
#include "tests/support/TempDir.h"
#include "tests/support/XServer.h"

namespace vellumar {
namespace {

using test::ScopedEnv;

// An X server with one screen of `screen`, and an application on it at
// `scale`.
class Screen {
  public:
    // Members are built in declaration order. The server starts first, then DISPLAY points at it,
    // xcb is forced, the scale is set and WAYLAND_DISPLAY is removed, all before the QApplication
    // reads them. Destruction runs in reverse, so the application closes before the variables are
    // restored and the server stops.
    Screen(const std::string& screen, const std::string& scale)
        : m_server(screen),
          m_display("DISPLAY", m_server.Display()),
          m_platform("QT_QPA_PLATFORM", "xcb"),
          m_scale("QT_SCALE_FACTOR", scale),
          m_noWayland("WAYLAND_DISPLAY", std::nullopt) {
        // An empty display means the server did not start; then no application is made and Up()
        // returns false.
        if (!m_server.Display().empty()) {
            m_app = std::make_unique<QApplication>(m_argc, m_argv);
        }
    }
    bool Up() const { return m_app != nullptr; }
    // Qt reports geometry in device-independent pixels, so at scale 2 an 800-pixel-high screen
    // reads as 400.
    static QRect Available() { return QGuiApplication::primaryScreen()->availableGeometry(); }

  private:
    test::XServer m_server;
    ScopedEnv m_display;
    ScopedEnv m_platform;
    ScopedEnv m_scale;
    ScopedEnv m_noWayland;
    // QApplication keeps references to argc and argv, so they are members declared before m_app
    // and outlive it. The name is a writable array because argv is char*.
    int m_argc = 1;
    char m_name[16] = "screen_tests";
    char* m_argv[2] = {m_name, nullptr};
    std::unique_ptr<QApplication> m_app;
};

TEST(ScreenFitTest, ReportOf200FailuresFitsA1280x800ScreenWithOkOnIt) {
    Screen screen("1280x800x24", "1");
    ASSERT_TRUE(screen.Up()) << "Xvfb could not be started (scripts/deps.sh)";
    std::vector<BookResult> results;
    for (int i = 0; i < 200; ++i) {
        // i % 7 spreads the 200 books over seven folders. Long paths and reasons make the details
        // far taller than the screen.
        results.push_back({.source = "/home/reader/Books/Shelf " + std::to_string(i % 7) +
                                     "/a rather long title of book number " + std::to_string(i) +
                                     ".epub",
                           .status = BookStatus::Failed,
                           .reason = "the converter failed with code 1: ebook-convert: the book's "
                                     "reading order holds something other than XHTML pages"});
    }
    const MessageRequest request{
        .text = DoneMessage(CountResults(results), 754),
        .details = FailureLines(results),
        .action = "Open output folder",
    };
    ApplicationTitle title("Vellumar");
    QtMessageBox box(title);

    // These are filled in by the timer while Show blocks in its modal loop.
    std::optional<QRect> frame;
    std::optional<QRect> ok;
    bool scrolls = false;
    QTimer look;
    // Show runs a modal loop, so the dialog can only be reached from a timer firing inside it.
    // Every 50 ms the timer checks whether the report is visible. Once it is, the timer records
    // the frame, the OK button's global rectangle and whether the text scrolls, then clicks OK so
    // that Show returns.
    QObject::connect(&look, &QTimer::timeout, [&] {
        auto* report = dynamic_cast<ReportDialog*>(QApplication::activeModalWidget());
        if (report == nullptr || !report->isVisible()) {
            return;
        }
        frame = report->frameGeometry();
        QPushButton* okButton =
            report->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
        ok = QRect(okButton->mapToGlobal(QPoint(0, 0)), okButton->size());
        // A scroll bar maximum above 0 means the details scroll inside the dialog instead of
        // stretching it off the screen.
        scrolls = report->findChild<QPlainTextEdit*>()->verticalScrollBar()->maximum() > 0;
        okButton->click();
    });
    look.start(50);

    EXPECT_EQ(box.Show(request), MessageResult::Ok);
    look.stop();

    // The frame stays empty if the report never became visible; ok is set together with it.
    ASSERT_TRUE(frame.has_value());
    EXPECT_TRUE(Screen::Available().contains(*frame)) << frame->height();
    EXPECT_TRUE(Screen::Available().contains(*ok));
    EXPECT_TRUE(scrolls);

    // Alt and the action's first letter press it, and the box says so.
    QTimer press;
    QObject::connect(&press, &QTimer::timeout, [&] {
        auto* report = dynamic_cast<ReportDialog*>(QApplication::activeModalWidget());
        if (report != nullptr && report->isVisible()) {
            // Alt+O is the mnemonic of "Open output folder", which makes Show return Action.
            QTest::keyClick(report, Qt::Key_O, Qt::AltModifier);
        }
    });
    press.start(50);
    EXPECT_EQ(box.Show(request), MessageResult::Action);
}

TEST(ScreenFitTest, WindowIsWholeOnA1280x800ScreenAt200Percent) {
    Screen screen("1280x800x24", "2");
    ASSERT_TRUE(screen.Up()) << "Xvfb could not be started (scripts/deps.sh)";
    test::TempDir dir;
    QtSettingsStore store(dir / "Korvane.ini");
    test::FakeMessageBox box;
    test::ScriptedDialogs dialogs;
    ApplicationTitle title("Vellumar");
    const std::string desktop = dir.MakeDir("Desktop");
    // The services are stubbed so that loading has no outside effects: random is fixed at 0.5, the
    // desktop and home folders are a temporary folder, and openUrl and exitProcess do nothing.
    Form1 form(Form1Services{
        .box = box,
        .dialogs = dialogs,
        .settings = store,
        .title = title,
        .programFolder = dir.MakeDir("program"),
        .random = [] { return 0.5; },
        .desktopFolder = [desktop] { return desktop; },
        .homeFolder = [desktop] { return desktop; },
        .openUrl = [](const std::string&) {},
        .exitProcess = [](int) {},
    });
    form.Form_Load();
    form.show();
    // Waiting for exposure lets the window manager settle the frame before it is measured.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));

    // 400 device-independent pixels high: less than the designed window and
    // a title bar.
    EXPECT_EQ(Screen::Available().height(), 400);
    EXPECT_TRUE(Screen::Available().contains(form.frameGeometry()))
        << form.frameGeometry().y() << "+" << form.frameGeometry().height();
    // Each named control must lie wholly inside the form's own rectangle, not only inside the
    // screen.
    for (const char* name : {"PushButton2", "ProgressBar1", "Option2"}) {
        const QWidget* control = form.findChild<QWidget*>(QString::fromUtf8(name));
        EXPECT_TRUE(form.rect().contains(QRect(control->mapTo(&form, QPoint()), control->size())))
            << name;
    }
}

}  // namespace
}  // namespace vellumar
