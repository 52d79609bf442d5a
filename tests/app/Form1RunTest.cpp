// The conversion run as the window's user meets it: rows with one result
// name, the window closed while a book is converted, and a dropped name that
// is not UTF-8. The converter is a fake script deployed from an archive the
// test makes with the tool that makes the real one.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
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
    Form1RunTest() {
        test::EnsureApplication();
        ::chmod(m_temp.c_str(), 0700);
    }

    Form1& Start(const std::string& script) {
        m_archive = MakeArchive(m_dir, script);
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
            .resourceLoader = [this] { return std::span<const std::byte>(m_archive); },
        };
        m_form = std::make_unique<Form1>(std::move(services));
        m_form->Form_Load();
        m_form->show();
        m_form->findChild<QRadioButton*>(QStringLiteral("Option1"))->click();
        m_form->findChild<QLineEdit*>(QStringLiteral("Text1"))
            ->setText(QString::fromStdString(m_out));
        return *m_form;
    }

    void StartConverting() {
        m_form->findChild<QPushButton*>(QStringLiteral("PushButton2"))->click();
    }

    // "input|output|..." lines of the fake converters, one per start.
    std::vector<std::string> Log() const {
        std::vector<std::string> lines;
        std::istringstream in(ReadFile(m_dir / "converter.log"));
        for (std::string line; std::getline(in, line);) {
            lines.push_back(line);
        }
        return lines;
    }

    std::string OutEntries() const {
        std::string names;
        for (const auto& entry : std::filesystem::directory_iterator(m_out)) {
            names += entry.path().filename().string() + ";";
        }
        return names;
    }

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
    std::unique_ptr<Form1> m_form;
};

TEST_F(Form1RunTest, RowsWithOneResultNameGiveOneResultAndNameTheBookThatHasIt) {
    Form1& form = Start("deploy-writes.sh");
    const std::string first = m_dir.WriteFile("a/x/book.epub", "epub");
    const std::string second = m_dir.WriteFile("a/y/book.epub", "epub");
    form.ListView1().Add(first);
    form.ListView1().Add(second);

    StartConverting();

    EXPECT_EQ(ReadFile(m_out + "/book.lit"), "converted " + first + "\n");
    EXPECT_EQ(Log().size(), 1u);
    EXPECT_EQ(m_box.Texts(),
              std::vector<std::string>{"Done.\n\n1 of 2 files could not be converted:\n" + second +
                                       ": not converted, because the result of " + first +
                                       " has the same name and was made in this run"});
}

TEST_F(Form1RunTest, ClosingTheWindowDuringARunCompletesTheBookBeingConverted) {
    ScopedEnv sleep("FAKE_SLEEP", "1");
    Form1& form = Start("deploy-slow.sh");
    const std::string a = m_dir.WriteFile("in/a.epub", "epub");
    m_dir.WriteFile("out/a.lit", "from an earlier run");
    form.ListView1().Add(a);
    form.ListView1().Add(m_dir.WriteFile("in/b.epub", "epub"));
    QTimer closer;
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
    EXPECT_EQ(m_exitCode, 0);
    EXPECT_EQ(ReadFile(m_out + "/a.lit"), "converted slowly " + a + "\n");
    EXPECT_EQ(OutEntries(), "a.lit;");
    EXPECT_EQ(Log().size(), 1u);
    EXPECT_TRUE(m_box.Shown().empty());
    EXPECT_FALSE(std::filesystem::exists(m_temp + "/calibre"));
}

TEST_F(Form1RunTest, DroppedNameThatIsNotUtf8IsShownReadablyAndConvertedByItsBytes) {
    Form1& form = Start("deploy-writes.sh");
    const std::string odd = m_dir.WriteFile("in/b\xffk.epub", "epub");
    // As a file manager sends it: the name's bytes percent-encoded.
    QMimeData data;
    data.setData(QStringLiteral("text/uri-list"),
                 "file://" + QByteArray::fromStdString(odd).toPercentEncoding("/") + "\r\n");
    QWidget* viewport = form.ListView1().viewport();
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &enter);
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &drop);

    ASSERT_EQ(form.ListView1().Count(), 1);
    EXPECT_EQ(form.ListView1().Text(1), odd);
    EXPECT_EQ(form.ListView1().topLevelItem(0)->text(0),
              QString::fromStdString(m_dir / "in/b") + QChar(0xFFFD) + QStringLiteral("k.epub"));

    StartConverting();

    EXPECT_EQ(m_box.Texts(), std::vector<std::string>{"Done."});
    ASSERT_EQ(Log().size(), 1u);
    EXPECT_EQ(Log()[0].substr(0, odd.size() + 1), odd + "|");
    EXPECT_EQ(ReadFile(m_out + "/b\xffk.lit"), "converted " + odd + "\n");
}

}  // namespace
}  // namespace vellumar
