/*
 * Drives one batch from the button press to the closing message. PushButton2_Click checks the busy
 * flag, the rows and the folder, then Convert deploys the converter, hands each row to ConvertRow,
 * marks the rows a stop left out, removes the converter and returns to the user's folder. Every
 * row's BookResult goes through Finish to the view and to m_results, which ShowClosingMessage
 * counts. m_made maps each committed result's OutputKey to its source so no later row replaces it,
 * and m_saidNotes keeps deployment notes from repeating. Stop and CloseWindow only set flags,
 * which the loops read after the event pump has run.
 */
#include "convert/ConversionRun.h"

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <utility>

#include "base/ErrorReport.h"
#include "base/RuntimeError.h"
#include "convert/BatchReport.h"
#include "convert/ConversionLimits.h"
#include "convert/ConversionRules.h"
#include "convert/PendingResult.h"
#include "files/Main.h"
#include "files/Paths.h"
#include "process/modProcess.h"

namespace vellumar {

namespace {

// getcwd with a null buffer allocates the text, hence the free; "" when the folder cannot be read.
std::string CurrentFolder() {
    char* here = ::getcwd(nullptr, 0);
    if (here == nullptr) {
        return {};
    }
    std::string folder = here;
    std::free(here);
    return folder;
}

}  // namespace

ConversionRun::ConversionRun(IConversionView& view, IMessageBox& box, IEventPump& pump,
                             Deployment::ResourceLoader loader, std::string programFolder)
    : m_view(view),
      m_box(box),
      m_pump(pump),
      m_loader(std::move(loader)),
      m_programFolder(std::move(programFolder)) {}

void ConversionRun::PushButton2_Click() {
    Guard guard(m_box, Form1Location("PushButton2_Click"));
    // A press that comes while a run is going on does nothing and leaves that run's state alone.
    if (guard.Test(100, [&] { return m_busy; })) {
        return;
    }
    // Done before any check, so even a refused run leaves no old results, and OutputFolder
    // resolves against the folder the user was in at the press.
    guard.Step(102, [&] {
        m_busy = true;
        m_stopRequested = false;
        m_results.clear();
        m_start = std::chrono::steady_clock::now();
        m_userFolder = CurrentFolder();
    });
    if (guard.Test(104, [&] { return m_view.RowCount() == 0; })) {
        guard.Step(172, [&] { ShowMessage(m_box, "No files added."); });
    } else if (guard.Test(106, [&] {
                   // With results beside their sources the folder text does not matter.
                   return !m_view.Option2Selected() && !Main::IsFolder(OutputFolder());
               })) {
        guard.Step(170, [&] {
            ShowMessage(m_box, "Folder does not exist. Please select another folder.");
        });
    } else {
        Convert(guard);
    }
    // Cleared whichever branch ran, so the next press can start a run.
    guard.Step(174, [&] { m_busy = false; });
}

void ConversionRun::CloseWindow() {
    m_windowClosed = true;
}

// Outside a run the request is ignored; each start also clears the flag.
void ConversionRun::Stop() {
    if (m_busy) {
        m_stopRequested = true;
    }
}

std::string ConversionRun::OutputFolder() const {
    return paths::Resolve(m_userFolder, m_view.FolderText());
}

void ConversionRun::Convert(Guard& guard) {
    // m_made holds only this run's results, so an earlier run's results may be replaced.
    m_results.clear();
    m_made.clear();
    Deployment deployment(m_loader,
                          {.temp = {}, .programFolder = m_programFolder, .cacheHome = {}});
    guard.Step(108, [&] { m_view.SetMousePointer(IWindowPointer::kBusy); });
    deployment.Deploy(guard, m_pump);
    // Only notes never shown before in this object's life reach the closing message.
    const std::string notes = NewNotes(deployment.Notes());
    int count = 0;
    guard.Step(128, [&] { count = m_view.RowCount(); });
    // Every row first shows as waiting, so rows that a close leaves unreached still show
    // something.
    guard.Step(128, [&] {
        for (int row = 1; row <= count; ++row) {
            m_view.ShowResult(row, BookResult{.source = m_view.RowText(row)});
        }
    });
    int row = 1;
    // The loop leaves row at the first row not converted: a stop during row 3 of 5 ends with row
    // 4, and MarkStopped marks rows 4 and 5.
    for (; row <= count && !m_windowClosed && !m_stopRequested; ++row) {
        ConvertRow(guard, row, count, deployment);
    }
    if (m_stopRequested) {
        MarkStopped(row, count);
    }
    deployment.Remove(guard, m_pump);
    // Deploying entered the program folder; the next run starts where the
    // user is, so that a relative folder text means the same again.
    if (!m_userFolder.empty() && ::chdir(m_userFolder.c_str()) != 0) {
        m_userFolder.clear();
    }
    guard.Step(162, [&] { m_view.SetMousePointer(IWindowPointer::kDefault); });
    IProgressDisplay* progress = m_view.Progress();
    guard.Step(164, [&] {
        if (progress != nullptr) {
            progress->SetValue(0);
        }
    });
    guard.Step(166, [&] {
        if (progress != nullptr) {
            progress->SetText("Progress Bar");
        }
    });
    m_view.ShowBatchPosition(0, 0);
    // Measured from the press, so the time includes deploying and removing the converter, not only
    // the conversions.
    m_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
    if (!m_windowClosed) {
        guard.Step(168, [&] { ShowClosingMessage(count, notes); });
    }
}

void ConversionRun::ShowClosingMessage(int count, const std::string& notes) {
    BatchCounts counts = CountResults(m_results);
    // CountResults sees only the rows reached; the total is set to the row count so unreached rows
    // still count as books.
    counts.books = std::size_t(count);
    MessageRequest request{.text = DoneMessage(counts, m_seconds, notes),
                           .details = FailureLines(m_results)};
    // Where the results went, when they all went to one folder.
    std::set<std::string> folders;
    // Only converted books count: two results in one folder and a third book failed still give one
    // folder, and the action.
    for (const BookResult& result : m_results) {
        if (result.status == BookStatus::Converted) {
            folders.insert(Main::FolderPart(result.output));
        }
    }
    // The action is offered only when there is an opener to call.
    if (folders.size() == 1 && m_openFolder) {
        request.action = "Open output folder";
    }
    if (m_box.Show(request) == MessageResult::Action && folders.size() == 1) {
        m_openFolder(*folders.begin());
    }
}

void ConversionRun::MarkStopped(int first, int count) {
    // Also bounded by the view's present row count, so no row beyond it is read.
    for (int row = first; row <= count && row <= m_view.RowCount(); ++row) {
        Finish(row, BookResult{.source = m_view.RowText(row),
                               .status = BookStatus::Stopped,
                               .reason = "not started, because the batch was stopped"});
    }
}

void ConversionRun::Finish(int row, BookResult result) {
    // Shown before it is moved into m_results, which leaves the result empty.
    m_view.ShowResult(row, result);
    m_results.push_back(std::move(result));
}

std::string ConversionRun::NewNotes(const std::vector<std::string>& notes) {
    std::string text;
    for (const std::string& note : notes) {
        // insert reports whether the note is new; new notes are joined by newlines, so "a", "b"
        // and an "a" already shown give "a\nb".
        if (m_saidNotes.insert(note).second) {
            text += (text.empty() ? "" : "\n") + note;
        }
    }
    return text;
}

void ConversionRun::ConvertRow(Guard& guard, int row, int count, const Deployment& deployment) {
    FirstFailure statements(guard);
    IProgressDisplay* progress = m_view.Progress();
    std::string source;
    std::string output;
    std::string reason;
    modProcess::CommandLine command;

    statements.Step(130, [&] { m_pump.DoEvents(); });
    statements.Step(132, [&] { m_view.SetMousePointer(IWindowPointer::kBusy); });
    // The bar stands at the books finished so far and moves when this one is.
    statements.Step(134, [&] {
        if (progress != nullptr) {
            // Row 3 of 4 sets the bar to 50 here and to 75 once it is finished.
            progress->SetValue(double(row - 1) / double(count) * 100.0);
        }
    });
    statements.Step(136, [&] {
        source = m_view.RowText(row);
        m_view.ShowResult(row, BookResult{.source = source, .status = BookStatus::Converting});
        m_view.ShowBatchPosition(row, count);
    });
    statements.Step(138, [&] {
        if (progress != nullptr) {
            progress->SetText("Processing: " + Main::FileNamePart(source) + " (" +
                              std::to_string(row) + " of " + std::to_string(count) + ")");
        }
    });
    // The last pump before anything is written; a close or Stop it delivers is seen just below,
    // before the row begins.
    statements.Step(140, [&] { m_pump.DoEvents(); });
    if (m_windowClosed) {
        return;  // closed before this file started: it is not begun
    }
    if (m_stopRequested) {
        // Marks this row alone; Convert marks the rows after it once the loop ends.
        MarkStopped(row, row);  // stopped before this file started
        return;
    }
    // With neither option selected output stays empty and the row fails with "no output folder is
    // chosen".
    if (statements.Test(142, [&] { return m_view.Option1Selected(); })) {
        statements.Step(144,
                        [&] { output = ConversionRules::OutputPathIn(OutputFolder(), source); });
    } else if (statements.Test(146, [&] { return m_view.Option2Selected(); })) {
        statements.Step(148, [&] { output = ConversionRules::OutputPathBeside(source); });
    }
    std::unique_ptr<PendingResult> result;
    std::string key;
    // The checks run in order and the first that fails sets the reason; none of them writes a
    // file, so an existing result stays as it was.
    statements.Step(150, [&] {
        if (source.empty() || output.empty()) {
            reason = source.empty() ? "its row could not be read" : "no output folder is chosen";
            return;
        }
        if (!deployment.Failure().empty()) {
            // Reported once at its own statement; an old result stays.
            reason = "the converter could not be deployed (" + deployment.Failure() + ")";
            return;
        }
        if (ConversionRules::WouldReplaceSource(source, output)) {
            reason = "skipped, because the result would replace the file itself";
            return;
        }
        // The real path makes "out/x.lit" and "./out/x.lit" one key, so the second row to reach it
        // fails, naming the first book's source.
        key = ConversionRules::OutputKey(output);
        if (const auto made = m_made.find(key); made != m_made.end()) {
            reason = ConversionRules::SameNameReason(made->second);
            return;
        }
        // The old result stays until the new one is complete.
        try {
            // When the constructor throws, result stays null and no converter runs for this row.
            result = std::make_unique<PendingResult>(output);
        } catch (const RuntimeError& error) {
            reason = "the result cannot be written in its folder (" +
                     std::string(error.Description()) + ")";
        }
    });
    bool ran = false;
    std::int32_t code = 0;
    modProcess::LimitHit hit = modProcess::LimitHit::None;
    std::string converterOutput;
    std::string converterHead;
    std::chrono::steady_clock::time_point started;
    if (reason.empty() && result) {
        statements.Step(152, [&] {
            command.program = deployment.ConverterProgram();
            command.environment = deployment.ConverterEnvironment();
            // The limits grow with the size of the source file.
            command.limits = ConversionLimits::ForBook(source);
        });
        statements.Step(154, [&] { command.arguments = {source, result->TempPath()}; });
        statements.Step(156, [&] {
            if (command.program.empty()) {
                return;  // the converter's path was refused; its report is out
            }
            // RunAndWait goes on from the caption and value this row has just set on the bar.
            const std::string caption = progress != nullptr ? progress->Text() : std::string();
            const auto start =
                progress != nullptr ? std::int32_t(std::nearbyint(progress->Value())) : 0;
            modProcess::RunOptions options;
            options.pollInterval = m_pollInterval;
            options.output = &converterOutput;
            options.outputHead = &converterHead;
            started = std::chrono::steady_clock::now();
            options.limitHit = &hit;
            code = modProcess::RunAndWait(command, 0, progress, caption, start, count, m_pump,
                                          options);
            ran = true;
        });
    }

    if (reason.empty()) {
        if (!ran) {
            // No reason and no run means a statement raised or the converter's path was refused;
            // the reason cites the line statements holds.
            reason =
                "the error reported at line " + std::to_string(statements.Line()) + " stopped it";
        } else if (code < 0) {
            // Negative codes are start errors offset by kStartErrorBase; taking it off gives the
            // error the description is looked up for.
            reason = "the converter could not be started (" +
                     std::string(ErrorDescription(code - modProcess::kStartErrorBase)) + ")";
        } else {
            // A limit hit is judged first, since an ended converter's exit code does not tell why;
            // then the exit code and the output's content, and last the commit that gives the
            // result its name.
            reason = ConversionLimits::Reason(command.limits, hit);
            if (reason.empty()) {
                reason =
                    ConversionRules::FailureReason(code, result->HasContent(), converterOutput);
            }
            if (reason.empty()) {
                reason = result->Commit();
            }
            if (reason.empty()) {
                // Only a committed result takes its key, so a failed row leaves the name free for
                // a later one.
                m_made.emplace(key, source);
            }
        }
    }
    // A row whose text could not be read is named by its number, as "row 4".
    BookResult book{.source = source.empty() ? "row " + std::to_string(row) : source,
                    .output = output,
                    .status = reason.empty() ? BookStatus::Converted : BookStatus::Failed,
                    .reason = reason};
    // Time and converter are known only when the converter ran; otherwise they stay zero and None.
    if (ran) {
        book.time = std::chrono::steady_clock::now() - started;
        // The hand-off is said first; a long talk of calibre's may have
        // pushed it out of the kept tail.
        book.converter = ConverterOf(converterHead) == BookConverter::Calibre
                             ? BookConverter::Calibre
                             : ConverterOf(converterOutput);
    }
    Finish(row, std::move(book));
    // Set after Finish, so the bar moves once the book is done: row 4 of 4 ends at 100.
    statements.Step(158, [&] {
        if (progress != nullptr) {
            progress->SetValue(double(row) / double(count) * 100.0);
        }
    });
}

}  // namespace vellumar
