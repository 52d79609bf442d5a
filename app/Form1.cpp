/*
 * Builds and runs the converter's main window. It has a fixed layout, designed in twips, that
 * grows with the window, plus a file list, output options kept in settings, a details line, report
 * buttons and one start/stop button. The constructor builds the helper objects around the shared
 * list view and the injected services, fills any service left empty with a default, then makes and
 * wires the controls. Form_Load is a separate step that loads the hand pointer, the stored output
 * folder and the options. Handlers pass their work to the file-list, add-files, samples and
 * conversion-run helpers, many through a Guard or Unguarded, so a thrown error becomes an error
 * report.
 */
#include "app/Form1.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QGroupBox>
#include <QHeaderView>
#include <QIcon>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QSaveFile>
#include <QScreen>
#include <QShortcut>
#include <QStandardPaths>
#include <QStyle>
#include <QUrl>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "app/DesktopNotification.h"
#include "app/PointerFile.h"
#include "app/ScreenFit.h"
#include "app/StartUp.h"
#include "base/ErrorReport.h"
#include "base/Guard.h"
#include "base/RuntimeError.h"
#include "convert/BatchReport.h"
#include "filelist/FolderPicker.h"
#include "files/Main.h"
#include "files/Paths.h"
#include "resources/Resource101.h"
#include "settings/SettingKeys.h"

namespace vellumar {

namespace {

constexpr const char* kListTip =
    "Drag and drop files here. Double-click item to remove it. Move | line to right and out of "
    "window to reveal full names.";

// The layout is designed in twips; 15 twips make one pixel at 96 dpi, and Qt
// scales pixels on high-density screens.
int Px(int twips) {
    // Adding 7 before dividing by 15 rounds to the nearest pixel: 3700 twips are 246.67 pixels and
    // give 247, while 2750 twips are 183.33 and give 183.
    return (twips + 7) / 15;
}

// A batch that took longer than this is worth a notification when the user
// has turned to other work meanwhile.
constexpr double kNotifyAfterSeconds = 5;
// How far below its designed height the list may shrink on a small screen.
constexpr int kListShrink = 80;

constexpr const char* kStartCaption = "&Start Converting";
constexpr const char* kStopCaption = "&Stop Converting";

// The designed place of a control (twips, in its container) and how it
// follows the window's growth beyond its designed size: the share of the
// extra width added to its left and to its width, and whether it moves down
// with, or grows by, the extra height.
struct Anchor {
    QWidget* widget;
    int left, top, width, height;
    // moveX and growX are shares of the extra width. 0 and 1 stretch a control across all of it, 1
    // and 0 move it at its designed size to keep its place from the right edge, and 0.5 and 0.5
    // move it by half and widen it by half.
    double moveX = 0, growX = 0;
    bool moveY = false, growY = false;
};

void Place(const Anchor& a, int dx, int dy) {
    const int left = Px(a.left) + int(std::lround(a.moveX * dx));
    const int top = Px(a.top) + (a.moveY ? dy : 0);
    // The width is the difference between the rounded right and left shifts, so the right edge
    // moves by exactly lround((moveX+growX)*dx). With dx 101, a left half-column (0, 0.5) widens
    // by lround(50.5)=51. A right one (0.5, 0.5) moves by 51 and widens by 50, so the gap between
    // them keeps its width and the right one still ends 101 pixels further right.
    const int width =
        Px(a.width) + int(std::lround((a.moveX + a.growX) * dx)) - int(std::lround(a.moveX * dx));
    const int height = Px(a.height) + (a.growY ? dy : 0);
    a.widget->setGeometry(left, top, width, height);
}

QFont ArialBold(double points) {
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(points);
    font.setBold(true);
    return font;
}

// The designed white background, always with dark text: a theme's own text
// colours are made for its own backgrounds and vanish on white under a dark
// theme.
void PaintDesignedColours(QWidget* widget) {
    QPalette palette = widget->palette();
    // The Window role and the widget's own background role both turn white, which also covers a
    // widget whose background role is not Window.
    for (const QPalette::ColorRole role : {QPalette::Window, widget->backgroundRole()}) {
        palette.setColor(role, Qt::white);
    }
    for (const QPalette::ColorRole role : {QPalette::WindowText, widget->foregroundRole()}) {
        palette.setColor(role, Qt::black);
        // Still 5:1 on white, and plainly greyed.
        palette.setColor(QPalette::Disabled, role, QColor(0x6d, 0x6d, 0x6d));
    }
    widget->setPalette(palette);
    // A child widget paints no background without auto-fill, so the white would not show.
    widget->setAutoFillBackground(true);
}

// The list keeps the theme's colours whole: the window's forced white would
// otherwise show beside its header's column.
void KeepThemeColours(QWidget* widget) {
    // QApplication::palette(widget) is the theme's palette for this kind of widget, apart from the
    // white the window passes down to its children. Only the Window and WindowText roles are put
    // back, in every colour group.
    const QPalette theme = QApplication::palette(widget);
    QPalette palette = widget->palette();
    for (const QPalette::ColorGroup group :
         {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        for (const QPalette::ColorRole role : {QPalette::Window, QPalette::WindowText}) {
            palette.setColor(group, role, theme.color(group, role));
        }
    }
    widget->setPalette(palette);
}

// An option button's round indicator is drawn in the base and text roles; on
// the white frame it stays light, so a dark theme's dark circle is not taken
// for a chosen option.
void PaintDesignedIndicator(QWidget* option) {
    QPalette palette = option->palette();
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::Text, Qt::black);
    // A disabled button gets a light grey circle and the same grey text as the other disabled
    // captions.
    palette.setColor(QPalette::Disabled, QPalette::Base, QColor(0xf0, 0xf0, 0xf0));
    palette.setColor(QPalette::Disabled, QPalette::Text, QColor(0x6d, 0x6d, 0x6d));
    option->setPalette(palette);
}

// The captions are sized for Arial's widths. A wider fallback font is made
// smaller until the caption fits the designed box, so the fixed layout holds
// and nothing is cut; `reserved` is the box's room that is not for text.
void FitCaption(QWidget* widget, const QString& caption, int reserved) {
    constexpr double kSmallestPoints = 6;
    QFont font = widget->font();
    const auto fits = [&] {
        // Qt::TextShowMnemonic measures the caption as shown, with the "&" removed.
        const QSize text = QFontMetrics(font).size(Qt::TextShowMnemonic, caption);
        return text.width() <= widget->width() - reserved && text.height() <= widget->height();
    };
    // The font shrinks a quarter point at a time and stops at 6 points even if the caption still
    // does not fit; a caption that fits at once keeps its font. An 11.25-point button caption can
    // take at most 21 steps.
    while (!fits() && font.pointSizeF() > kSmallestPoints) {
        font.setPointSizeF(font.pointSizeF() - 0.25);
    }
    widget->setFont(font);
}

int ButtonReserve(const QWidget* button) {
    const QStyle* style = button->style();
    // Twice the sum: margin, frame and default-button indicator, on both sides of the text.
    return 2 * (style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, button) +
                style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, button) +
                style->pixelMetric(QStyle::PM_ButtonDefaultIndicator, nullptr, button));
}

int OptionReserve(const QWidget* option) {
    const QStyle* style = option->style();
    // The round indicator, the gap before the caption, and two pixels more.
    return style->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, nullptr, option) +
           style->pixelMetric(QStyle::PM_RadioButtonLabelSpacing, nullptr, option) + 2;
}

}  // namespace

void FillDefaultServices(Form1Services& services) {
    // Only a service left empty is filled, so whatever the caller set stays.
    if (!services.random) {
        // Seeded from the clock, as every start draws anew.
        auto engine = std::make_shared<std::mt19937>(static_cast<std::mt19937::result_type>(
            std::chrono::steady_clock::now().time_since_epoch().count()));
        // The engine is held by shared_ptr, so every copy of this std::function draws from one
        // sequence; each draw lies in [0, 1).
        services.random = [engine] {
            return std::uniform_real_distribution<double>(0.0, 1.0)(*engine);
        };
    }
    if (!services.desktopFolder) {
        services.desktopFolder = [] {
            return QStandardPaths::writableLocation(QStandardPaths::DesktopLocation).toStdString();
        };
    }
    if (!services.homeFolder) {
        services.homeFolder = [] {
            return QStandardPaths::writableLocation(QStandardPaths::HomeLocation).toStdString();
        };
    }
    if (!services.openUrl) {
        services.openUrl = [](const std::string& address) {
            QDesktopServices::openUrl(QUrl(QString::fromStdString(address)));
        };
    }
    if (!services.cursorScreenY) {
        services.cursorScreenY = [] { return QCursor::pos().y(); };
    }
    if (!services.resourceLoader) {
        services.resourceLoader = LoadResource101;
    }
    if (!services.notify) {
        services.notify = NotifyDesktop;
    }
    if (!services.exitProcess) {
        services.exitProcess = [](int code) {
            // _Exit ends the process at once, without destructors or atexit handlers, and need not
            // flush open streams, so they are flushed first.
            std::fflush(nullptr);
            std::_Exit(code);
        };
    }
}

Form1::Form1(Form1Services services, QWidget* parent)
    : QWidget(parent),
      m_services(std::move(services)),
      m_settings(m_services.settings),
      m_cursor([this] { return m_services.cursorScreenY ? m_services.cursorScreenY() : 0; }),
      m_listView1(new ListView(this)),
      m_fileList(*m_listView1, *this, *m_listView1, m_cursor, m_services.programFolder),
      m_distinct(*m_listView1),
      m_addFiles(m_distinct, m_settings, m_services.box, m_services.dialogs, *this, m_pump),
      m_folderOpener([this](const std::string& address) { m_services.openUrl(address); }),
      m_samples(m_services.programFolder, m_settings, m_services.box, m_folderOpener, m_pump),
      m_conversionRun(
          *this, m_services.box, m_pump, [this] { return m_services.resourceLoader(); },
          m_services.programFolder) {
    // This runs after the members are built. The lambdas handed to them read m_services when
    // called, so they see these defaults. SetFolderOpener then lets the run open a result folder
    // through the same openUrl service.
    FillDefaultServices(m_services);
    CreateControls();
    m_conversionRun.SetFolderOpener(
        [this](const std::string& folder) { m_folderOpener.OpenFolder(folder); });
}

Form1::~Form1() {
    // An override cursor set by SetMousePointer stays on the application until restored, so it
    // would outlive the window.
    if (m_busyShown) {
        QApplication::restoreOverrideCursor();
    }
}

void Form1::CreateControls() {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Form1"));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    // The designed size of 8040 × 6675 twips is 536 × 445 pixels. The list may lose kListShrink
    // (80) pixels of height, so the smallest window is 536 × 365.
    setMinimumSize(Px(8040), Px(6675) - kListShrink);
    resize(Px(8040), Px(6675));
    setFont(ArialBold(9));
    PaintDesignedColours(this);
    // Mouse tracking delivers moves without a pressed button, and the pointer handlers below
    // depend on that.
    setMouseTracking(true);

    // Captions carry their mnemonic ("&"): Alt and the underlined letter
    // press the button. Enter presses the focused button as Space does.
    const auto button = [this](const char* name, const char* caption, QWidget* parent) {
        auto* b = new QPushButton(QString::fromUtf8(caption), parent);
        b->setObjectName(QString::fromUtf8(name));
        b->setFont(ArialBold(11.25));
        b->setAutoDefault(true);
        b->setMouseTracking(true);
        // Each button's mouse moves also reach eventFilter, which switches to the hand pointer.
        b->installEventFilter(this);
        return b;
    };

    m_listView1->setObjectName(QStringLiteral("ListView1"));
    m_listView1->setFont(ArialBold(9));
    KeepThemeColours(m_listView1);
    m_listView1->setToolTip(QString::fromUtf8(kListTip));
    // The tip is set on the viewport as well, since the rows are drawn there and the mouse is over
    // it rather than over the list widget itself.
    m_listView1->viewport()->setToolTip(QString::fromUtf8(kListTip));

    m_progressBar1 = new ProgressBar(this);
    m_progressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    m_progressBar1->SetText("Progress Bar");

    m_pushButton1 = button("PushButton1", "&Add EPUB File(s)", this);
    m_pushButton4 = button("PushButton4", "Add All EPUB File(s) In &Folder", this);
    m_pushButton2 = button("PushButton2", "&Start Converting", this);
    m_pushButton6 = button("PushButton6", "&Clear List", this);
    m_pushButton7 = button("PushButton7", "&Load Sample/Example Files", this);

    m_frame1 = new QGroupBox(QStringLiteral("Save Option"), this);
    m_frame1->setObjectName(QStringLiteral("Frame1"));
    PaintDesignedColours(m_frame1);
    m_frame1->setMouseTracking(true);
    m_frame1->installEventFilter(this);

    m_frame3 = new QGroupBox(m_frame1);
    m_frame3->setObjectName(QStringLiteral("Frame3"));
    PaintDesignedColours(m_frame3);
    m_frame3->setMouseTracking(true);
    m_frame3->installEventFilter(this);

    m_text1 = new QLineEdit(m_frame3);
    m_text1->setObjectName(QStringLiteral("Text1"));
    m_pushButton9 = button("PushButton9", "&...", m_frame3);

    m_option1 = new QRadioButton(QStringLiteral("Save results &to this folder:"), m_frame1);
    m_option1->setObjectName(QStringLiteral("Option1"));
    // Option1 starts chosen; Form_Load then sets both options from settings.
    m_option1->setChecked(true);
    PaintDesignedColours(m_option1);
    PaintDesignedIndicator(m_option1);
    m_option2 =
        new QRadioButton(QStringLiteral("Save results in folder of &original file"), m_frame1);
    m_option2->setObjectName(QStringLiteral("Option2"));
    PaintDesignedColours(m_option2);
    PaintDesignedIndicator(m_option2);

    m_details = new QLineEdit(this);
    m_details->setObjectName(QStringLiteral("Details"));
    m_details->setReadOnly(true);
    m_details->setFont(ArialBold(9));
    m_details->setPlaceholderText(QStringLiteral("Select a file to see what became of it."));
    m_copyReport = button("CopyReport", "Cop&y Report", this);
    m_saveReport = button("SaveReport", "Sa&ve Report...", this);
    for (QPushButton* b : {m_copyReport, m_saveReport}) {
        b->setFont(ArialBold(9));
    }

    // Captions are fitted to the designed boxes.
    LayOut();
    for (QPushButton* b : {m_pushButton1, m_pushButton4, m_pushButton2, m_pushButton6,
                           m_pushButton7, m_pushButton9, m_copyReport, m_saveReport}) {
        FitCaption(b, b->text(), ButtonReserve(b));
    }
    for (QRadioButton* option : {m_option1, m_option2}) {
        FitCaption(option, option->text(), OptionReserve(option));
    }

    // What a screen reader says for the controls whose caption does not.
    m_listView1->setAccessibleName(QStringLiteral("EPUB files to convert"));
    m_progressBar1->setAccessibleName(QStringLiteral("Conversion progress"));
    m_text1->setAccessibleName(QStringLiteral("Output folder"));
    m_pushButton9->setAccessibleName(QStringLiteral("Choose output folder"));
    m_details->setAccessibleName(QStringLiteral("Result of the selected file"));
    m_copyReport->setAccessibleDescription(
        QStringLiteral("Copies what became of every file in the list"));
    m_saveReport->setAccessibleDescription(
        QStringLiteral("Saves what became of every file in the list as text or JSON"));
    m_copyReport->setToolTip(QStringLiteral("Copy what became of every file in the list"));
    m_saveReport->setToolTip(
        QStringLiteral("Save what became of every file in the list, as text or as JSON"));

    QWidget* order[] = {m_listView1,   m_details,     m_copyReport,  m_saveReport,  m_pushButton1,
                        m_pushButton4, m_pushButton2, m_pushButton6, m_pushButton7, m_text1,
                        m_pushButton9, m_option1,     m_option2};
    // Chains each control to the next, so Tab runs from the list through the details line, the
    // report and action buttons, the folder box and its button, to the two options.
    for (std::size_t i = 1; i < std::size(order); ++i) {
        setTabOrder(order[i - 1], order[i]);
    }

    // The list view calls these on its own events, and each one forwards to the matching
    // ListView1_ handler below.
    m_listView1->SetHandlers(ListView::Handlers{
        .mouseDown = [this] { ListView1_MouseDown(); },
        .itemClick = [this] { ListView1_ItemClick(); },
        .mouseMove = [this](int x, int y) { ListView1_MouseMove(x, y); },
        .mouseUp = [this] { ListView1_MouseUp(); },
        .dblClick = [this] { Unguarded("ListView1_DblClick", [this] { ListView1_DblClick(); }); },
        .keyDown =
            [this](int keyCode, int shift) {
                Unguarded("ListView1_KeyDown", [&] { ListView1_KeyDown(keyCode, shift); });
            },
        .dragOver = [this](
                        bool offersFiles,
                        DropEffect offered) { return ListView1_OLEDragOver(offersFiles, offered); },
        .dragDrop = [this](const std::vector<std::string>& paths) { ListView1_OLEDragDrop(paths); },
    });

    connect(m_pushButton1, &QPushButton::clicked, this, [this] { PushButton1_Click(); });
    connect(m_pushButton2, &QPushButton::clicked, this, [this] { PushButton2_Click(); });
    connect(m_pushButton4, &QPushButton::clicked, this, [this] { PushButton4_Click(); });
    connect(m_pushButton6, &QPushButton::clicked, this, [this] { PushButton6_Click(); });
    connect(m_pushButton7, &QPushButton::clicked, this, [this] { PushButton7_Click(); });
    connect(m_pushButton9, &QPushButton::clicked, this, [this] { PushButton9_Click(); });
    connect(m_copyReport, &QPushButton::clicked, this,
            [this] { Unguarded("CopyReport_Click", [this] { CopyReport(); }); });
    connect(m_saveReport, &QPushButton::clicked, this,
            [this] { Unguarded("SaveReport_Click", [this] { SaveReport(); }); });
    connect(m_listView1, &QTreeWidget::itemSelectionChanged, this,
            [this] { ShowSelectedDetails(); });
    // Esc acts only during a run and goes through StopConverting, so it does what the Stop caption
    // does.
    auto* stop = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(stop, &QShortcut::activated, this, [this] {
        if (m_conversionRun.Busy()) {
            StopConverting();
        }
    });
    LayOut();
    connect(m_option1, &QRadioButton::clicked, this,
            [this] { Unguarded("Option1_Click", [this] { Option1_Click(); }); });
    connect(m_option2, &QRadioButton::clicked, this,
            [this] { Unguarded("Option2_Click", [this] { Option2_Click(); }); });
    connect(m_text1, &QLineEdit::textChanged, this,
            [this] { Unguarded("Text1_Change", [this] { Text1_Change(); }); });
}

// Catches every exception the body throws, of any type, and shows it as an error report for
// `handler`, so the event returns to Qt normally.
void Form1::Unguarded(const char* handler, const std::function<void()>& body) {
    try {
        body();
    } catch (...) {
        // Unnumbered code reports line 0.
        ShowErrorReport(m_services.box, CurrentExceptionAsRuntimeError(), Form1Location(handler),
                        0);
    }
}

// ---- start-up and end ------------------------------------------------------

void Form1::Form_Load() {
    // Each Step and Test carries the number that a failure there is reported with.
    Guard g(m_services.box, Form1Location("Form_Load"));
    const std::string handFile = m_services.programFolder + "/HAND-M.CUR";
    g.Step(100, [&] { ApplySkin(); });
    // The hand pointer is loaded only if its file exists. Otherwise m_hand stays empty and
    // SetMousePointer shows the arrow for kCustom.
    if (g.Test(102, [&] { return Main::FileExists(handFile); })) {
        g.Step(104, [&] { LoadHandPointer(); });
    }
    g.Step(106, [&] { OccasionalHomePage(); });
    // The first start records the sample folder; so does every start while
    // the record is still empty.
    if (g.Test(108, [&] { return m_samples.RecordMissing(); })) {
        g.Step(108, [&] { m_samples.RecordSampleList(); });
    }
    // A record still missing after step 108 is tried once more here.
    if (g.Test(128, [&] { return m_samples.RecordMissing(); })) {
        g.Step(128, [&] { m_samples.RecordSampleList(); });
    }
    g.Step(130, [&] {
        setWindowTitle(QStringLiteral("Vellumar"));
        setWindowIcon(QIcon(QString::fromStdString(m_services.programFolder + "/vellumar.png")));
        SetApplicationTitle();
    });
    g.Step(132, [&] {
        m_listView1->setHeaderLabels(
            {QStringLiteral("EPUB File(s)"), QStringLiteral("Folder"), QStringLiteral("Status")});
    });
    g.Step(134, [&] { m_listView1->FitColumns(); });
    g.Step(136, [&] {
        // The stored output folder, or the desktop or home default when none is stored.
        m_text1->setText(QString::fromStdString(
            settings::Read(m_settings, settings::Key::Text1, DefaultOutputFolder())));
    });
    g.Step(138, [&] {
        // The options are read one at a time. SetOption can clear a chosen button, so if both
        // stored values are false, neither option is chosen.
        SetOption(m_option1, settings::ReadBoolean(m_settings, settings::Key::Option1));
    });
    g.Step(140, [&] {
        SetOption(m_option2, settings::ReadBoolean(m_settings, settings::Key::Option2));
    });
    // This is the same rule OptionUpdate keeps: the folder box is usable only while Option1 is
    // chosen.
    if (g.Test(142, [&] { return m_option1->isChecked(); })) {
        g.Step(144, [&] { m_frame3->setEnabled(true); });
    } else {
        g.Step(146, [&] { m_frame3->setEnabled(false); });
    }
}

void Form1::ApplySkin() {
    // This build has no skin engine to hand "x/o.cjs" to, and without one the
    // window keeps its designed colours whether the skin file is there or not.
}

void Form1::LoadHandPointer() {
    m_hand = LoadPointerFile(m_services.programFolder + "/HAND-M.CUR");
    if (!m_hand) {
        Raise(err::kPathFileAccess, "HAND-M.CUR");
    }
}

void Form1::OccasionalHomePage() {
    // Opens the home page only when the random draw maps to kHomePageDraw and a home page address
    // was given.
    if (StartUp::HomePageDraw(m_services.random()) == StartUp::kHomePageDraw &&
        !m_services.homePage.empty()) {
        m_services.openUrl(m_services.homePage);
    }
}

void Form1::SetApplicationTitle() {
    m_services.title.Set(StartUp::ApplicationTitleFor("Vellumar"));
}

std::string Form1::DefaultOutputFolder() const {
    // StartUp chooses between the desktop and home folders.
    return StartUp::DefaultOutputFolder(m_services.desktopFolder(), m_services.homeFolder());
}

void Form1::Form_Unload() {
    // Ends the process through the exitProcess service, by default by flushing the streams and
    // calling _Exit, so nothing after this call runs.
    m_services.exitProcess(0);
}

void Form1::closeEvent(QCloseEvent* event) {
    // The close is always accepted, so the window goes even while a run is busy.
    event->accept();
    if (m_conversionRun.Busy()) {
        // The window goes now; the book being converted is completed and put
        // in place first, and the program ends when the run has cleaned up.
        // Until then the application must not quit: its waits would stop
        // waiting and spin.
        QApplication::setQuitOnLastWindowClosed(false);
        // Once the run returns, PushButton2_Click sees WindowClosed and calls Form_Unload.
        m_conversionRun.CloseWindow();
        return;
    }
    Form_Unload();
}

void Form1::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Only the first show fits and centres the window; later shows keep its place and size.
    if (!m_centred) {
        m_centred = true;
        FitScreen();
    }
}

void Form1::FitScreen() {
    // The designed size where it fits; a smaller screen gets a shorter list.
    FitOnScreen(*this, size(), ScreenCentre(*this));
}

void Form1::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    LayOut();
}

void Form1::LayOut() {
    if (m_progressBar1 == nullptr) {
        return;  // not made yet
    }
    // dx and dy are how far the window is beyond its designed 536 × 445 pixels. At the minimum
    // height dy is -80, so the list is 80 pixels shorter and every control that moves with the
    // height moves up by 80.
    const int dx = width() - Px(8040);
    const int dy = height() - Px(6675);
    // The designed list gives the line under it its room.
    const Anchor anchors[] = {
        {m_listView1, 120, 120, 7800, 2130, 0, 1, false, true},
        {m_details, 120, 2310, 4560, 345, 0, 1, true},
        {m_copyReport, 4740, 2310, 1560, 345, 1, 0, true},
        {m_saveReport, 6360, 2310, 1560, 345, 1, 0, true},
        {m_pushButton1, 120, 2750, 3840, 405, 0, 0.5, true},
        {m_pushButton4, 4080, 2750, 3840, 405, 0.5, 0.5, true},
        {m_pushButton6, 120, 3260, 3840, 405, 0, 0.5, true},
        {m_pushButton7, 4080, 3260, 3840, 405, 0.5, 0.5, true},
        {m_frame1, 120, 3700, 7800, 1815, 0, 1, true},
        {m_frame3, 480, 510, 6840, 810, 0, 1},
        {m_text1, 240, 300, 5670, 345, 0, 1},
        {m_pushButton9, 6000, 300, 600, 345, 1, 0},
        {m_option1, 240, 300, 3615, 255},
        {m_option2, 240, 1410, 3615, 255},
        {m_pushButton2, 120, 5640, 7800, 405, 0, 1, true},
        {m_progressBar1, 120, 6160, 7800, 405, 0, 1, true},
    };
    for (const Anchor& anchor : anchors) {
        Place(anchor, dx, dy);
    }
}

// ---- output options ----------------------------------------------------------

void Form1::SetOption(QRadioButton* option, bool value) {
    // Setting true, or setting false on a button that is not chosen, needs nothing special.
    if (value || !option->isChecked()) {
        option->setChecked(value);
        return;
    }
    // A chosen option button of a group is cleared only by choosing another;
    // a stored "False" for both clears it here.
    option->setAutoExclusive(false);
    option->setChecked(false);
    // Exclusivity is restored at once, so the pair keeps acting as one group.
    option->setAutoExclusive(true);
}

void Form1::OptionUpdate() {
    // Both options are written each time, since choosing one clears the other.
    settings::WriteBoolean(m_settings, settings::Key::Option1, m_option1->isChecked());
    settings::WriteBoolean(m_settings, settings::Key::Option2, m_option2->isChecked());
    m_frame3->setEnabled(m_option1->isChecked());
}

void Form1::Option1_Click() {
    OptionUpdate();
}

void Form1::Option2_Click() {
    OptionUpdate();
}

void Form1::Text1_Change() {
    // Every edit is written at once, so the setting always holds the box's current text.
    settings::Write(m_settings, settings::Key::Text1, m_text1->text().toStdString());
}

void Form1::PushButton9_Click() {
    Guard g(m_services.box, Form1Location("PushButton9_Click"));
    std::string folder;
    g.Step(100, [&] {
        // The browse starts in the folder last chosen here.
        m_lastFolderDot = settings::Read(m_settings, settings::Key::LastFolderDot);
        folder = AddFolder::BrowseForFolder(m_services.dialogs,
                                            std::string(AddFolder::kBrowseTitle), m_lastFolderDot);
    });
    // An empty answer means the browse was cancelled; nothing is stored or changed.
    if (g.Test(102, [&] { return folder.empty(); })) {
        return;
    }
    g.Step(104, [&] {
        m_lastFolderDot = folder;
        settings::Write(m_settings, settings::Key::LastFolderDot, folder);
    });
    // A folder without a trailing separator has paths::kSeparator added before it goes into Text1.
    // Setting the text fires Text1_Change, which stores it.
    if (g.Test(104, [&] { return !folder.ends_with(paths::kSeparator); })) {
        g.Step(106, [&] {
            m_text1->setText(QString::fromStdString(paths::WithTrailingSeparator(folder)));
        });
    } else {
        g.Step(108, [&] { m_text1->setText(QString::fromStdString(folder)); });
    }
}

bool Form1::Option1Selected() const {
    return m_option1->isChecked();
}

bool Form1::Option2Selected() const {
    return m_option2->isChecked();
}

std::string Form1::Text1Text() const {
    return m_text1->text().toStdString();
}

// ---- the buttons that hand over to other work ----------------------------------

void Form1::PushButton1_Click() {
    // Any files the add left out as already listed are reported afterwards.
    m_addFiles.AddByDialog();
    SayAlreadyListed();
}

void Form1::PushButton2_Click() {
    // The run's waits keep handling events, so a click during a run comes back here; the click
    // then stops the run instead of starting another.
    if (m_conversionRun.Busy()) {
        StopConverting();  // the button stops the run it started
        return;
    }
    m_pushButton2->setText(QString::fromUtf8(kStopCaption));
    m_pushButton2->setToolTip(
        QStringLiteral("Stop after the book being converted (Esc); the others are not started"));
    // This returns only when the run is over, so the start caption and tooltip below are restored
    // afterwards.
    m_conversionRun.PushButton2_Click();
    m_pushButton2->setText(QString::fromUtf8(kStartCaption));
    m_pushButton2->setToolTip(QString());
    // Enables the button again after StopConverting disabled it.
    m_pushButton2->setEnabled(true);
    // A window closed during the run ends the process here, once the run is no longer busy.
    if (m_conversionRun.WindowClosed() && !m_conversionRun.Busy()) {
        Form_Unload();
        return;
    }
    ShowSelectedDetails();
    NotifyIfAway();
}

void Form1::StopConverting() {
    // A second Esc or click after Stop does nothing more.
    if (!m_conversionRun.Busy() || m_conversionRun.StopRequested()) {
        return;
    }
    m_conversionRun.Stop();
    m_pushButton2->setText(QStringLiteral("Stopping after this book..."));
    m_pushButton2->setEnabled(false);
}

void Form1::NotifyIfAway() {
    // A notification goes out only when the run took more than 5 seconds, the window is not active
    // and there is at least one result. Four books with three converted and one failed give "3 of
    // 4 files converted in …. 1 could not be converted."
    if (m_conversionRun.Seconds() <= kNotifyAfterSeconds || isActiveWindow() ||
        m_conversionRun.Results().empty()) {
        return;
    }
    const BatchCounts counts = CountResults(m_conversionRun.Results());
    std::string text = std::to_string(counts.converted) + " of " + std::to_string(counts.books) +
                       (counts.books == 1 ? " file" : " files") + " converted in " +
                       FormatDuration(m_conversionRun.Seconds()) + ".";
    if (counts.failed > 0) {
        text += " " + std::to_string(counts.failed) + " could not be converted.";
    }
    if (counts.stopped > 0) {
        text += " " + std::to_string(counts.stopped) + " not started: the batch was stopped.";
    }
    m_services.notify("Vellumar: conversion finished", text);
}

void Form1::ShowResult(int row, const BookResult& result) {
    m_listView1->ShowResult(row, result);
    const int selected = m_listView1->SelectedRow();
    // Row 0 stands for no selection. The details line is refreshed only when the selected row
    // shows this result's source.
    if (selected > 0 && m_listView1->Text(selected) == result.source) {
        ShowSelectedDetails();
    }
}

void Form1::ShowBatchPosition(int book, int count) {
    // During a run the title shows the position, as in "2 of 5 – Vellumar"; a count of 0 restores
    // the plain title.
    setWindowTitle(count == 0 ? QStringLiteral("Vellumar")
                              : QStringLiteral("%1 of %2 \u2013 Vellumar").arg(book).arg(count));
}

void Form1::ShowSelectedDetails() {
    const int row = m_listView1->SelectedRow();
    if (row == 0) {
        m_details->clear();
        return;
    }
    // The row shows the path; the line leads with what became of it.
    const BookResult* result = m_listView1->Result(row);
    const std::string path = m_listView1->Text(row);
    // A row with no result shows only its path, in both the line and the tooltip; a row with a
    // result gets the outcome line, with the fuller BookLine in the tooltip.
    m_details->setText(ReadableText(result != nullptr ? BookOutcomeLine(*result) : path));
    m_details->setToolTip(ReadableText(result != nullptr ? BookLine(*result) : path));
    m_details->setCursorPosition(0);
}

void Form1::SayAlreadyListed() {
    // The number of files the last add left out as duplicates; zero leaves the details line as it
    // is.
    const int skipped = m_distinct.TakeSkipped();
    if (skipped == 0) {
        return;
    }
    const QString text =
        skipped == 1 ? QStringLiteral("1 file was already in the list and was not added again.")
                     : QStringLiteral("%1 files were already in the list and were not added again.")
                           .arg(skipped);
    m_details->setText(text);
    m_details->setToolTip(text);
}

void Form1::CopyReport() {
    const std::vector<BookResult> results = m_listView1->Results();
    if (results.empty()) {
        m_details->setText(QStringLiteral("There is no report yet: no file has been converted."));
        return;
    }
    QApplication::clipboard()->setText(
        ReadableText(ReportText(results, m_conversionRun.Seconds())));
    m_details->setText(
        QStringLiteral("The report of %1 files is on the clipboard.").arg(results.size()));
}

void Form1::SaveReport() {
    const std::vector<BookResult> results = m_listView1->Results();
    if (results.empty()) {
        m_details->setText(QStringLiteral("There is no report yet: no file has been converted."));
        return;
    }
    const std::string folder =
        Option1Selected() && Main::IsFolder(Text1Text()) ? Text1Text() : m_services.homeFolder();
    const std::string path =
        m_services.dialogs.SaveFileName("Save Report", "Text (*.txt);;JSON (*.json)",
                                        Main::JoinPath(folder, "vellumar-report.txt"));
    if (path.empty()) {
        return;
    }
    const bool stopped = std::any_of(results.begin(), results.end(), [](const BookResult& r) {
        return r.status == BookStatus::Stopped;
    });
    // The chosen name sets the format: a name ending in ".json" gets JsonSummary, any other gets
    // the plain report. `stopped` tells JsonSummary whether a stop left any book unconverted.
    const std::string text = path.ends_with(".json")
                                 ? JsonSummary(results, m_conversionRun.Seconds(), stopped)
                                 : ReportText(results, m_conversionRun.Seconds());
    // Written whole or not at all: an earlier report of that name stays
    // until the new one is complete.
    QSaveFile file(QString::fromLocal8Bit(path.data(), qsizetype(path.size())));
    // If any step fails (opening, a short write, or the commit), a message shows the file's error
    // text and the details line stays as it was.
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(text.data(), qint64(text.size())) != qint64(text.size()) || !file.commit()) {
        ShowMessage(m_services.box, "The report could not be saved as " + path + ": " +
                                        file.errorString().toStdString());
        return;
    }
    m_details->setText(QStringLiteral("The report was saved as ") + ReadableText(path) + ".");
}

void Form1::AddFromAnotherStart(const std::vector<std::string>& paths) {
    // Paths from another start go in as a drop would, with duplicates noted in the details line.
    if (!paths.empty()) {
        ListView1_OLEDragDrop(paths);
    }
    // A minimised window is first restored to its normal size; show, raise and activateWindow then
    // bring it to the front.
    if (isMinimized()) {
        showNormal();
    }
    show();
    raise();
    activateWindow();
}

void Form1::PushButton4_Click() {
    m_addFiles.ScanFolder();
    SayAlreadyListed();
}

void Form1::PushButton7_Click() {
    Guard g(m_services.box, Form1Location("PushButton7_Click"));
    g.Step(100, [&] { m_samples.LoadSampleFiles(m_distinct); });
    SayAlreadyListed();
}

void Form1::FolderOpener::OpenFolder(const std::string& folder) {
    // The folder is turned into a file: URL, so the openUrl service can hand it to the desktop.
    m_openUrl(QUrl::fromLocalFile(QString::fromStdString(folder)).toString().toStdString());
}

// ---- the file list -------------------------------------------------------------

void Form1::PushButton6_Click() {
    Guard g(m_services.box, Form1Location("PushButton6_Click"));
    g.Step(100, [&] { m_fileList.Clear(); });
}

void Form1::ListView1_DblClick() {
    m_fileList.RemoveSelected();
}

void Form1::ListView1_KeyDown(int keyCode, int /*shift*/) {
    // Only Delete removes rows; the shift state is not used.
    if (keyCode == ListView::kKeyDelete) {
        m_fileList.RemoveSelected();
    }
}

void Form1::ListView1_MouseDown() {
    m_fileList.MouseDown();
}

void Form1::ListView1_ItemClick() {
    m_fileList.ItemClick();
}

void Form1::ListView1_MouseMove(int x, int y) {
    m_fileList.MouseMove(x, y);
}

void Form1::ListView1_MouseUp() {
    m_fileList.MouseUp();
}

DropEffect Form1::ListView1_OLEDragOver(bool offersFileList, DropEffect offered) {
    return DragOverEffect(offersFileList, offered);
}

void Form1::ListView1_OLEDragDrop(const std::vector<std::string>& paths) {
    m_addFiles.AddDropped(paths);
    SayAlreadyListed();
}

// ---- pointers ----------------------------------------------------------------------

void Form1::SetMousePointer(int pointer) {
    m_pointer = pointer;
    // The hourglass shows over every control, whatever pointer a control has
    // of its own, until the pointer changes again.
    if (pointer == kBusy && !m_busyShown) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        m_busyShown = true;
    } else if (pointer != kBusy && m_busyShown) {
        QApplication::restoreOverrideCursor();
        m_busyShown = false;
    }
    // The window's own cursor is still set under the hourglass: kBusy falls through to the arrow,
    // which shows once the override is restored. kCustom without a loaded hand also gets the
    // arrow.
    if (pointer == kCustom && m_hand) {
        setCursor(*m_hand);
    } else if (pointer == kDefault) {
        unsetCursor();
    } else {
        setCursor(Qt::ArrowCursor);
    }
}

void Form1::Form_MouseMove() {
    // While IsBusy() holds, moves leave the pointer alone; otherwise SetMousePointer(kDefault)
    // would also take the hourglass override away.
    if (!IsBusy()) {
        SetMousePointer(kDefault);
    }
}

void Form1::Frame1_MouseMove() {
    Form_MouseMove();
}

void Form1::Frame3_MouseMove() {
    Form_MouseMove();
}

void Form1::PushButton_MouseMove() {
    // Over a button the hand pointer shows, or the arrow if HAND-M.CUR was not loaded.
    if (!IsBusy()) {
        SetMousePointer(kCustom);
    }
}

void Form1::mouseMoveEvent(QMouseEvent* event) {
    // A move that a control passed on to its window is the control's, not the
    // background's.
    if (childAt(event->position().toPoint()) == nullptr) {
        Form_MouseMove();
    }
    QWidget::mouseMoveEvent(event);
}

bool Form1::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseMove) {
        const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
        // Only a move over a frame's own background counts; a move over a child inside it belongs
        // to that child. Moves over the option buttons or the folder box reach no handler here.
        if (watched == m_frame1 && m_frame1->childAt(at) == nullptr) {
            Frame1_MouseMove();
        } else if (watched == m_frame3 && m_frame3->childAt(at) == nullptr) {
            Frame3_MouseMove();
        } else if (qobject_cast<QPushButton*>(watched) != nullptr) {
            PushButton_MouseMove();
        }
    }
    // The event always goes on to its target; the filter only watches.
    return QWidget::eventFilter(watched, event);
}

}  // namespace vellumar
