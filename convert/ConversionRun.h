#pragma once

#include <chrono>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "base/EventPump.h"
#include "base/MessageBox.h"
#include "convert/ConversionView.h"
#include "convert/Deployment.h"

namespace vellumar {

// A file that was not converted, and why.
struct FileFailure {
    std::string file;
    std::string reason;
};

// The closing message of a run over `count` files: "Done." alone when nothing
// failed; otherwise "Done.", how many of how many failed, and one line per
// failure (the first 20 of them).
std::string DoneMessage(int count, const std::vector<FileFailure>& failures);

// The conversion run behind "Start Converting": Form1's PushButton2_Click.
// It refuses a second start while one waits (the busy flag), checks that there
// is work and a destination, deploys the converter, converts the rows one by
// one as it reaches them, removes the converter and closes with "Done.".
// Statements are numbered 100 to 174; one that raises shows the error report
// with that number and the run goes on.
//
// A file counts as converted only when its converter started, ended with code
// 0 and left the output file. The closing message is "Done." when every file
// was converted; otherwise "Done." is followed by how many of how many files
// were not, which, and the converter's last output line for each. A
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

    // How often a running converter is looked at (the window's pace is 100 ms).
    void SetPollInterval(std::chrono::milliseconds interval) { m_pollInterval = interval; }

  private:
    void Convert(Guard& guard);
    void ConvertRow(Guard& guard, int row, int count, const Deployment& deployment);
    // The folder text, a relative one taken from the folder the run started in.
    std::string OutputFolder() const;
    // The notes not yet shown in this window's life, as a closing paragraph.
    std::string NewNotes(const std::vector<std::string>& notes);

    IConversionView& m_view;
    IMessageBox& m_box;
    IEventPump& m_pump;
    Deployment::ResourceLoader m_loader;
    std::string m_programFolder;
    std::chrono::milliseconds m_pollInterval{100};
    bool m_busy = false;
    bool m_windowClosed = false;
    std::string m_userFolder;
    std::vector<FileFailure> m_failures;
    // The results this run made (ConversionRules::OutputKey), and from which source.
    std::map<std::string, std::string> m_made;
    std::set<std::string> m_saidNotes;
};

}  // namespace vellumar
