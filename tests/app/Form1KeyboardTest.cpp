// The window without a mouse: mnemonics, Enter on a focused button, the tab
// order, and what assistive technology hears for each control.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QKeySequence>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <set>
#include <string>
#include <vector>

#include "tests/app/WindowFixture.h"

namespace vellumar {
namespace {

// Holds one loaded window; its helpers show that window active and find its controls by object
// name.
class Form1KeyboardTest : public ::testing::Test {
  protected:
    // Shortcuts only reach an active window.
    Form1& ShowActive() {
        Form1& form = m_window.Form();
        form.show();
        form.activateWindow();
        // Waits until the window system reports the window active, since a key sent before that
        // would reach no shortcut.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&form));
        return form;
    }

    QWidget* Control(const char* name) {
        // A missing control fails the test but is still returned to the caller as null.
        auto* control = m_window.Form().findChild<QWidget*>(QString::fromUtf8(name));
        EXPECT_NE(control, nullptr) << name;
        return control;
    }

    test::LoadedWindow m_window;
};

TEST_F(Form1KeyboardTest, EveryButtonAndOptionHasAMnemonicOfItsOwn) {
    std::set<int> keys;
    std::vector<QAbstractButton*> buttons;
    for (auto* b : m_window.Form().findChildren<QAbstractButton*>()) {
        // mnemonic reads the key after the ampersand in the caption; an empty sequence means the
        // caption has none.
        const QKeySequence mnemonic = QKeySequence::mnemonic(b->text());
        ASSERT_FALSE(mnemonic.isEmpty()) << b->objectName().toStdString();
        // The set refuses a second entry, so two controls that share one Alt key fail here.
        EXPECT_TRUE(keys.insert(mnemonic[0].toCombined()).second)
            << b->objectName().toStdString() << " shares " << mnemonic.toString().toStdString();
        buttons.push_back(b);
    }
    // Push buttons and radio buttons both derive from QAbstractButton, so this count covers both
    // kinds.
    EXPECT_EQ(buttons.size(), 10u);
}

TEST_F(Form1KeyboardTest, AltAndTheUnderlinedLetterPressTheButton) {
    Form1& form = ShowActive();
    form.ListView1().Add("/books/one.epub");
    // A mnemonic presses its button the way a click looks: a moment later.
    QTest::keyClick(form.windowHandle(), Qt::Key_C, Qt::AltModifier);  // &Clear List
    // Clear List removes the one row added above.
    EXPECT_TRUE(QTest::qWaitFor([&] { return form.ListView1().Count() == 0; }));

    QTest::keyClick(form.windowHandle(), Qt::Key_S, Qt::AltModifier);  // &Start Converting
    // Starting with an empty list shows one message and converts nothing.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !m_window.Box().Texts().empty(); }));
    EXPECT_EQ(m_window.Box().Texts(), std::vector<std::string>{"No files added."});

    QTest::keyClick(form.windowHandle(), Qt::Key_O, Qt::AltModifier);  // folder of &original file
    EXPECT_TRUE(QTest::qWaitFor([&] { return form.Option2Selected(); }));

    // Cop&y Report with nothing converted yet says so under the list.
    QTest::keyClick(form.windowHandle(), Qt::Key_Y, Qt::AltModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return Control("Details")->property("text").toString().startsWith("There is no report");
    }));
}

TEST_F(Form1KeyboardTest, EnterPressesTheFocusedButtonAsSpaceDoes) {
    Form1& form = ShowActive();
    // PushButton2 is Start Converting, and each of the three keys must press it once.
    QWidget* start = Control("PushButton2");
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) {
        start->setFocus();
        QTest::keyClick(start, key);
    }
    // Three presses on an empty list give three identical messages.
    EXPECT_EQ(m_window.Box().Texts(), std::vector<std::string>(3, std::string("No files added.")));
    // Enter in the box is typing, not a press of a button.
    QTest::keyClick(Control("Text1"), Qt::Key_Return);
    EXPECT_EQ(m_window.Box().Texts().size(), 3u);
    EXPECT_TRUE(form.isVisible());
}

TEST_F(Form1KeyboardTest, TabVisitsTheControlsInTheDesignedOrder) {
    std::vector<std::string> order;
    QWidget* first = Control("ListView1");
    QWidget* widget = first;
    // Follows the circular focus chain from the list back to itself, keeping only widgets that
    // accept Tab and belong to this window.
    do {
        if ((widget->focusPolicy() & Qt::TabFocus) && widget->window() == &m_window.Form()) {
            order.push_back(widget->objectName().toStdString());
        }
        widget = widget->nextInFocusChain();
    } while (widget != first);
    // The line under the list and the report's buttons follow the list.
    const std::vector<std::string> designed = {
        "ListView1",   "Details",     "CopyReport",  "SaveReport",  "PushButton1",
        "PushButton4", "PushButton2", "PushButton6", "PushButton7", "Text1",
        "PushButton9", "Option1",     "Option2"};
    EXPECT_EQ(order, designed);
}

TEST_F(Form1KeyboardTest, EveryControlTellsAssistiveTechnologyWhatItIs) {
    struct Case {
        const char* control;
        const char* name;
    };
    const Case cases[] = {
        {"ListView1", "EPUB files to convert"},
        {"ProgressBar1", "Conversion progress"},
        {"PushButton1", "Add EPUB File(s)"},
        {"PushButton4", "Add All EPUB File(s) In Folder"},
        {"PushButton2", "Start Converting"},
        {"PushButton6", "Clear List"},
        {"PushButton7", "Load Sample/Example Files"},
        {"Text1", "Output folder"},
        {"PushButton9", "Choose output folder"},
        {"Option1", "Save results to this folder:"},
        {"Option2", "Save results in folder of original file"},
        {"Details", "Result of the selected file"},
        {"CopyReport", "Copy Report"},
        {"SaveReport", "Save Report..."},
    };
    for (const Case& c : cases) {
        // The name comes from the accessibility interface, which gives the text a screen reader
        // announces.
        QAccessibleInterface* accessible =
            QAccessible::queryAccessibleInterface(Control(c.control));
        ASSERT_NE(accessible, nullptr) << c.control;
        EXPECT_EQ(accessible->text(QAccessible::Name).toStdString(), c.name) << c.control;
    }
}

}  // namespace
}  // namespace vellumar
