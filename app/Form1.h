#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/ApplicationTitle.h"
#include "app/ListView.h"
#include "app/ProgressBar.h"
#include "app/QtEventPump.h"
#include "base/MessageBox.h"
#include "base/WindowPointer.h"
#include "convert/ConversionRun.h"
#include "convert/ConversionView.h"
#include "convert/Deployment.h"
#include "filelist/AddFiles.h"
#include "filelist/Dialogs.h"
#include "filelist/DistinctBooks.h"
#include "filelist/FileList.h"
#include "samples/SampleFiles.h"
#include "settings/FirstFailureStore.h"
#include "settings/SettingsStore.h"

class QGroupBox;
class QLineEdit;
class QResizeEvent;
class QPushButton;
class QRadioButton;

namespace vellumar {

// What Form1 works with, handed in so that tests can put in their own.
struct Form1Services {
    IMessageBox& box;
    IDialogs& dialogs;
    ISettingsStore& settings;
    ApplicationTitle& title;
    // The folder of the program file, without a trailing separator; the
    // pointer files and the skin file are looked up in it.
    std::string programFolder = {};
    // The home page opened on one start in a hundred; empty opens nothing.
    std::string homePage = {};
    // A value in [0, 1) for the home-page draw.
    std::function<double()> random = {};
    // The user's desktop folder ("" when the desktop has none) and home folder.
    std::function<std::string()> desktopFolder = {};
    std::function<std::string()> homeFolder = {};
    // Opens an address in the desktop's browser without waiting for it.
    std::function<void(const std::string&)> openUrl = {};
    // The pointer's vertical screen position in pixels.
    std::function<int()> cursorScreenY = {};
    // Ends the process at once with the given code.
    std::function<void(int)> exitProcess = {};
    // Shows a desktop notification (title, text) without waiting.
    std::function<void(const std::string&, const std::string&)> notify = {};
    // The converter archive for "Start Converting"; the program's own
    // resource when empty.
    Deployment::ResourceLoader resourceLoader = {};
};

// Fills the services that tests usually leave empty with the real ones: the
// desktop and home folders, the browser, the cursor, the clock's random draw
// and the immediate process exit.
void FillDefaultServices(Form1Services& services);

// The main window. Every user action is one of its handlers; each handler
// hands the work to the plain logic (the file list, adding files, the settings
// store) and reports errors through the guarded mechanism where it is guarded.
// Its pointer value (0 default, 1 arrow, 11 busy, 99 hand) is the busy signal
// other work tests: while it is 11 the hourglass shows over every control.
//
// It opens at its designed size and place and may be resized and maximised:
// the list grows with it, the controls below keep to the bottom and share the
// width. Each row shows what became of its book; the line under the list tells
// the selected row's result (and which files were already in the list), and
// the report of the list's results can be copied or saved. During a run
// "Start Converting" becomes "Stop Converting" (Esc as well), and the title
// shows which book of how many is being converted.
class Form1 final : public QWidget, public IConversionView {
  public:
    explicit Form1(Form1Services services, QWidget* parent = nullptr);
    ~Form1() override;

    // Start-up: skin, hand pointer, home page, caption and title, the list's
    // column, and the restore of the output options. Guarded, steps 100-146.
    void Form_Load();
    // Ends the program at once.
    void Form_Unload();

    void PushButton1_Click();
    void PushButton2_Click();
    void PushButton4_Click();
    void PushButton6_Click();
    void PushButton7_Click();
    void PushButton9_Click();
    // Stops the run after the book being converted.
    void StopConverting();
    // "Copy Report" and "Save Report...": the results of the list's rows.
    void CopyReport();
    void SaveReport();
    // Paths another start of the program handed over: added as if dropped,
    // and the window comes to the front.
    void AddFromAnotherStart(const std::vector<std::string>& paths);
    void Option1_Click();
    void Option2_Click();
    void Text1_Change();

    void ListView1_DblClick();
    void ListView1_KeyDown(int keyCode, int shift);
    void ListView1_MouseDown();
    void ListView1_ItemClick();
    void ListView1_MouseMove(int x, int y);
    void ListView1_MouseUp();
    DropEffect ListView1_OLEDragOver(bool offersFileList, DropEffect offered);
    void ListView1_OLEDragDrop(const std::vector<std::string>& paths);

    void Form_MouseMove();
    void Frame1_MouseMove();
    void Frame3_MouseMove();
    // The mouse-move handler of every push button.
    void PushButton_MouseMove();

    int MousePointer() const override { return m_pointer; }
    void SetMousePointer(int pointer) override;

    // What the conversion run reads of the window.
    int RowCount() const override { return m_listView1->Count(); }
    std::string RowText(int row) const override { return m_listView1->Text(row); }
    bool Option1Selected() const override;
    bool Option2Selected() const override;
    std::string FolderText() const override { return Text1Text(); }
    IProgressDisplay* Progress() override { return m_progressBar1; }
    void ShowResult(int row, const BookResult& result) override;
    void ShowBatchPosition(int book, int count) override;

    // The default output folder: the desktop folder (or home) and "/".
    std::string DefaultOutputFolder() const;

    ListView& ListView1() { return *m_listView1; }
    ProgressBar& ProgressBar1() { return *m_progressBar1; }
    FileList& Files() { return m_fileList; }
    IEventPump& Pump() { return m_pump; }
    std::string Text1Text() const;
    // True when the hand pointer was loaded from the program folder.
    bool HasHandPointer() const { return m_hand.has_value(); }

  protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    class CursorPosition final : public ICursorPosition {
      public:
        explicit CursorPosition(std::function<int()> screenY) : m_screenY(std::move(screenY)) {}
        int ScreenY() const override { return m_screenY(); }

      private:
        std::function<int()> m_screenY;
    };

    // Shows a folder in the desktop's file browser through `openUrl`.
    class FolderOpener final : public IFolderOpener {
      public:
        explicit FolderOpener(std::function<void(const std::string&)> openUrl)
            : m_openUrl(std::move(openUrl)) {}
        void OpenFolder(const std::string& folder) override;

      private:
        std::function<void(const std::string&)> m_openUrl;
    };

    void CreateControls();
    // Places the controls for the window's present size.
    void LayOut();
    // Keeps the window whole on its screen, at the designed size when it fits.
    void FitScreen();
    // The line under the list: the selected row's result, else its path.
    void ShowSelectedDetails();
    // Says in the line under the list how many books an add left out
    // because the list named them already.
    void SayAlreadyListed();
    void NotifyIfAway();
    void ApplySkin();
    void LoadHandPointer();
    void OccasionalHomePage();
    void SetApplicationTitle();
    void OptionUpdate();
    void SetOption(QRadioButton* option, bool value);
    // Runs an unguarded handler called from an event: an error that escapes
    // it is reported under the handler's name instead of ending the program.
    void Unguarded(const char* handler, const std::function<void()>& body);

    Form1Services m_services;
    // Every handler reaches the store through this, so that a settings file
    // that cannot be used is reported once while the window is open.
    FirstFailureStore m_settings;
    QtEventPump m_pump;
    CursorPosition m_cursor;
    int m_pointer = kDefault;
    bool m_busyShown = false;
    bool m_centred = false;
    std::optional<QCursor> m_hand;
    std::string m_lastFolderDot;

    ListView* m_listView1 = nullptr;
    ProgressBar* m_progressBar1 = nullptr;
    QPushButton* m_pushButton1 = nullptr;
    QPushButton* m_pushButton4 = nullptr;
    QPushButton* m_pushButton2 = nullptr;
    QPushButton* m_pushButton6 = nullptr;
    QPushButton* m_pushButton7 = nullptr;
    QGroupBox* m_frame1 = nullptr;
    QGroupBox* m_frame3 = nullptr;
    QLineEdit* m_text1 = nullptr;
    QPushButton* m_pushButton9 = nullptr;
    QRadioButton* m_option1 = nullptr;
    QRadioButton* m_option2 = nullptr;
    QLineEdit* m_details = nullptr;
    QPushButton* m_copyReport = nullptr;
    QPushButton* m_saveReport = nullptr;

    FileList m_fileList;
    // The list as the ways of adding see it: a book is listed once.
    DistinctBooks m_distinct;
    AddFiles m_addFiles;
    FolderOpener m_folderOpener;
    SampleFiles m_samples;
    ConversionRun m_conversionRun;
};

}  // namespace vellumar
