// Every caption of the window is whole and readable in a light and a dark
// theme. Built twice: with the fonts of the machine (Liberation Sans standing
// in for Arial) and with DejaVu Sans as the only font.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontInfo>
#include <QPalette>
#include <QPushButton>
#include <cstdlib>

#include "tests/app/Captions.h"
#include "tests/app/WindowFixture.h"

namespace vellumar {
namespace {

#ifdef VELLUMAR_FONTCONFIG_FILE
// Chosen before main, so before the program's QApplication reads the fonts.
const bool kFontsChosen = ::setenv("FONTCONFIG_FILE", VELLUMAR_FONTCONFIG_FILE, 1) == 0;
#endif

struct Theme {
    const char* name;
    QPalette palette;
};

// The colours of a typical dark desktop theme, as the GTK platform theme
// hands them to Qt.
QPalette DarkPalette() {
    QPalette dark;
    const QColor text(0xee, 0xee, 0xec);
    dark.setColor(QPalette::Window, QColor(0x35, 0x35, 0x35));
    dark.setColor(QPalette::WindowText, text);
    dark.setColor(QPalette::Base, QColor(0x2d, 0x2d, 0x2d));
    dark.setColor(QPalette::AlternateBase, QColor(0x3a, 0x3a, 0x3a));
    dark.setColor(QPalette::Text, text);
    dark.setColor(QPalette::Button, QColor(0x3a, 0x3a, 0x3a));
    dark.setColor(QPalette::ButtonText, text);
    dark.setColor(QPalette::Highlight, QColor(0x15, 0x53, 0x9e));
    dark.setColor(QPalette::HighlightedText, Qt::white);
    dark.setColor(QPalette::ToolTipBase, QColor(0x35, 0x35, 0x35));
    dark.setColor(QPalette::ToolTipText, text);
    dark.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x91, 0x91, 0x8c));
    dark.setColor(QPalette::Disabled, QPalette::Text, QColor(0x91, 0x91, 0x8c));
    dark.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x91, 0x91, 0x8c));
    return dark;
}

// One suite name per font setting, so that the two programs' tests differ.
class VELLUMAR_CAPTION_SUITE : public ::testing::Test {
  protected:
    VELLUMAR_CAPTION_SUITE() : m_saved((test::EnsureApplication(), QApplication::palette())) {}
    ~VELLUMAR_CAPTION_SUITE() override { QApplication::setPalette(m_saved); }

    QPalette m_saved;
};

TEST_F(VELLUMAR_CAPTION_SUITE, TheCaptionsUseTheExpectedFont) {
    test::LoadedWindow window;
    const auto* button = window.Form().findChild<QPushButton*>(QStringLiteral("PushButton2"));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(QFontInfo(button->font()).family().toStdString(), VELLUMAR_EXPECTED_FONT);
}

TEST_F(VELLUMAR_CAPTION_SUITE, EveryCaptionIsWholeAndStandsOutInEveryTheme) {
    const Theme themes[] = {{"light", QApplication::palette()}, {"dark", DarkPalette()}};
    for (const Theme& theme : themes) {
        SCOPED_TRACE(theme.name);
        QApplication::setPalette(theme.palette);
        test::LoadedWindow window;
        Form1& form = window.Form();
        const QImage picture = form.grab().toImage();
        const std::vector<test::Caption> captions = test::Captions(form);
        ASSERT_EQ(captions.size(), 13u);  // eight buttons, two options, frame, bar, list
        for (const test::Caption& caption : captions) {
            SCOPED_TRACE(caption.name + " \"" + caption.text.toStdString() + "\"");
            EXPECT_TRUE(test::Fits(caption))
                << "needs " << test::TextSize(caption.widget, caption.text).width() << "x"
                << test::TextSize(caption.widget, caption.text).height() << ", has "
                << caption.room.width() << "x" << caption.room.height();
            // The ordinary text level of the accessibility guidelines.
            EXPECT_GE(test::DrawnContrast(caption, form, picture), 4.5);
        }
    }
}

}  // namespace
}  // namespace vellumar
