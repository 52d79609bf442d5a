/*
 * Shows the run's progress on up to three streams, acting as a JobRunner's listener. Each listener
 * call reads the runner's counts, results and running jobs. Finished prints the file's line and,
 * when asked, its converter's output; Started, Finished and Tick redraw the bar. Print clears a
 * standing bar before writing anything else, and the next Draw brings it back, so text and bar
 * never share a line.
 */
#include "cli/ProgressReport.h"

#include <cmath>
#include <cstdio>

#include "cli/TerminalText.h"
#include "files/Main.h"

namespace vellumar::cli {

namespace {

constexpr std::size_t kBarWidth = 20;

double Seconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

}  // namespace

std::string BarLine(std::size_t done, std::size_t total, const std::vector<std::string>& current,
                    double elapsedSeconds, std::size_t width) {
    // Twenty cells scaled by done/total: 3 of 8 done fills 3*20/8 = 7 cells, and an empty run
    // shows a full bar.
    const std::size_t filled = total == 0 ? kBarWidth : done * kBarWidth / total;
    std::string line = "[" + std::string(filled, '#') + std::string(kBarWidth - filled, '-') +
                       "] " + std::to_string(done) + "/" + std::to_string(total) + " " +
                       FormatDuration(elapsedSeconds);
    // The rest is estimated from the mean time per file so far. 30 s for 3 of 8 files gives 30/3*5
    // = 50 s, shown as ~0:50 left. There is no estimate before the first file ends or after the
    // last one.
    if (done > 0 && done < total) {
        line +=
            " ~" + FormatDuration(elapsedSeconds / double(done) * double(total - done)) + " left";
    }
    if (!current.empty()) {
        line += "  ";
        for (std::size_t i = 0; i < current.size(); ++i) {
            line += (i == 0 ? "" : ", ") + current[i];
        }
    }
    // The line is cut in columns, so a long list of names loses its end rather than wrapping.
    return terminal::Fit(line, width);
}

std::string FinishedLine(std::size_t done, std::size_t total, const BookResult& result) {
    return "[" + std::to_string(done) + "/" + std::to_string(total) + "] " + BookLine(result);
}

std::string ConverterOutputText(const std::string& source, const std::string& output) {
    if (output.empty()) {
        return {};
    }
    std::string text = "converter output for " + source + ":\n";
    std::size_t start = 0;
    while (start < output.size()) {
        std::size_t end = output.find('\n', start);
        if (end == std::string::npos) {
            end = output.size();
        }
        std::string_view line(output.data() + start, end - start);
        // CRLF line ends lose their carriage returns before the split below.
        while (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        // Progress that redraws itself in place shows its last state only.
        if (const std::size_t cr = line.rfind('\r'); cr != std::string_view::npos) {
            // For example, 10%, CR, 50%, CR, 100% keeps only 100%.
            line.remove_prefix(cr + 1);
        }
        text += "  ";
        text += line;
        text += '\n';
        // A final newline ends the loop without adding an empty line, while blank lines inside the
        // output stay as indented empty lines.
        start = end + 1;
    }
    return text;
}

ProgressReport::ProgressReport(const JobRunner& runner, ReportStreams streams)
    : m_runner(runner), m_streams(streams), m_start(std::chrono::steady_clock::now()) {}

void ProgressReport::Started(std::size_t /*job*/) {
    if (m_streams.bar != nullptr) {
        Draw();
    }
}

void ProgressReport::Finished(std::size_t job) {
    if (m_streams.lines != nullptr) {
        // FinishedCount and ConverterOutput are read now, while the runner is inside Finished for
        // this job.
        Print(m_streams.lines, FinishedLine(m_runner.FinishedCount(), m_runner.Jobs().size(),
                                            m_runner.Results()[job]) +
                                   "\n");
    }
    if (m_streams.converterOutput != nullptr) {
        const std::string text =
            ConverterOutputText(m_runner.Jobs()[job].source, m_runner.ConverterOutput());
        if (!text.empty()) {
            Print(m_streams.converterOutput, text);
        }
    }
    if (m_streams.bar != nullptr) {
        Draw();
    }
}

void ProgressReport::Tick() {
    if (m_streams.bar != nullptr) {
        Draw();
    }
}

void ProgressReport::Print(std::FILE* stream, const std::string& text) {
    // Both streams may be one terminal even when they are not one FILE.
    if (m_drawn) {
        Close();
    }
    std::fputs(text.c_str(), stream);
    std::fflush(stream);
}

void ProgressReport::Draw() {
    std::vector<std::string> current;
    for (std::size_t job : m_runner.RunningJobs()) {
        current.push_back(Main::FileNamePart(m_runner.Jobs()[job].source));
    }
    const double elapsed = Seconds(std::chrono::steady_clock::now() - m_start);
    // One column is left free: some terminals wrap on writing the last one.
    const std::size_t columns = terminal::Width(m_streams.bar);
    const std::string line = BarLine(m_runner.FinishedCount(), m_runner.Jobs().size(), current,
                                     elapsed, columns > 1 ? columns - 1 : columns);
    // \r goes back to the start of the line, and ESC [K erases whatever an older, longer bar left
    // to the right.
    std::fprintf(m_streams.bar, "\r%s\x1b[K", line.c_str());
    std::fflush(m_streams.bar);
    m_drawn = true;
}

void ProgressReport::Close() {
    if (m_drawn) {
        // Uses the same erase as Draw but draws nothing. Clearing m_drawn keeps a later Print from
        // clearing the line again.
        std::fprintf(m_streams.bar, "\r\x1b[K");
        std::fflush(m_streams.bar);
        m_drawn = false;
    }
}

}  // namespace vellumar::cli
