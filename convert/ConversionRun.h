#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "base/EventPump.h"
#include "base/MessageBox.h"
#include "convert/BookResult.h"
#include "convert/ConversionView.h"
#include "convert/Deployment.h"

namespace vellumar {

// The conversion run behind "Start Converting": Form1's PushButton2_Click.
// It refuses a second start while one waits (the busy flag), checks that there
// is work and a destination, deploys the converter, converts the rows one by
// one as it reaches them, removes the converter and closes with "Done.".
// Statements are numbered 100 to 174; one that raises shows the error report
// with that number and the run goes on.
//
// A file counts as converted only when its converter started, ended with code
// 0 and left the output file. Every row has a result (BookResult) that the
// view is shown as it changes: waiting from the start, converting, and what
// came of it. The bar shows the book's place ("k of n") and moves when a book
// is finished. The closing message is "Done." with how many files were
// converted in what time and how many were not, with the list of failures
// (the converter's last output line for each) in its details, and an "Open
// output folder" action when every result went to one folder. A
// deployment that failed is reported once, at its statement, and every file
// then fails with its reason. What the choice of the run's private folder
// passed over (a refused or noexec temporary folder) is added to the closing
// message the first time it happens in the window's life. A row whose
// result would be the source file itself is skipped and counted as failed.
// Each converter runs within the limits ConversionLimits gives its book; one
// that passes them is ended (with what it started) and its file fails with
// "took longer than N s", and the run goes on with the next file.
//
// Results are replaced soundly: the converter writes to a temporary name
// beside the result (PendingResult), and only a complete result takes the
// result's name, so a failed or stopped conversion leaves an earlier result
// as it was. A result this run made is never replaced by a later row of the
// same run: that row fails, naming the book that has the name. A relative
// folder text means a folder below the current folder at the run's start,
// also after deployment has entered the program folder.
class ConversionRun final {
  public:
    ConversionRun(IConversionView& view, IMessageBox& box, IEventPump& pump,
                  Deployment::ResourceLoader loader, std::string programFolder);

    void PushButton2_Click();

    // True from the start of a run to its end.
    bool Busy() const { return m_busy; }

    // The window is gone while a run goes on: the file being converted is
    // completed and put in place, no further file starts, the converter is
    // removed, and no closing message is shown.
    void CloseWindow();
    bool WindowClosed() const { return m_windowClosed; }

    // Stops the batch: the book being converted is completed and put in
    // place, no further book starts, the rows not reached are marked stopped,
    // and the run ends as usual, with its closing message.
    void Stop();
    bool StopRequested() const { return m_stopRequested; }

    // The results of the latest run, in the order its rows were reached
    // (none when it converted nothing), and how long the latest run that
    // converted took.
    const std::vector<BookResult>& Results() const { return m_results; }
    double Seconds() const { return m_seconds; }

    // Shows a folder in the desktop's file browser: the closing message's
    // "Open output folder".
    void SetFolderOpener(std::function<void(const std::string& folder)> open) {
        m_openFolder = std::move(open);
    }

    // How often a running converter is looked at (the window's pace is 100 ms).
    void SetPollInterval(std::chrono::milliseconds interval) { m_pollInterval = interval; }

  private:
    void Convert(Guard& guard);
    void ConvertRow(Guard& guard, int row, int count, const Deployment& deployment);
    // Marks the rows from `first` to `count` that the run did not reach.
    void MarkStopped(int first, int count);
    void Finish(int row, BookResult result);
    void ShowClosingMessage(int count, const std::string& notes);
    // The folder text, a relative one taken from the folder the run started in.
    std::string OutputFolder() const;
    // The notes not yet shown in this window's life, one a line.
    std::string NewNotes(const std::vector<std::string>& notes);

    IConversionView& m_view;
    IMessageBox& m_box;
    IEventPump& m_pump;
    Deployment::ResourceLoader m_loader;
    std::string m_programFolder;
    std::chrono::milliseconds m_pollInterval{100};
    bool m_busy = false;
    bool m_windowClosed = false;
    bool m_stopRequested = false;
    std::string m_userFolder;
    std::vector<BookResult> m_results;
    std::chrono::steady_clock::time_point m_start;
    double m_seconds = 0;
    std::function<void(const std::string&)> m_openFolder;
    // The results this run made (ConversionRules::OutputKey), and from which source.
    std::map<std::string, std::string> m_made;
    std::set<std::string> m_saidNotes;
};

}  // namespace vellumar
