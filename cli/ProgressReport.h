#pragma once

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/JobRunner.h"
#include "convert/BatchReport.h"

namespace vellumar::cli {

// Where the report goes; a null stream shows nothing of that kind.
struct ReportStreams {
    // One plain line per finished file (the results).
    std::FILE* lines = nullptr;
    // A bar redrawn in place; only for a terminal that can redraw.
    std::FILE* bar = nullptr;
    // What each converter printed, after its file (with -v).
    std::FILE* converterOutput = nullptr;
};

// Shows the run's progress as it goes. Whatever is written on the bar's
// stream while the bar stands clears it first and draws it again after.
class ProgressReport final : public IJobListener {
  public:
    ProgressReport(const JobRunner& runner, ReportStreams streams);

    void Started(std::size_t job) override;
    void Finished(std::size_t job) override;
    void Tick() override;

    // Clears the bar, so that what follows starts on a clean line.
    void Close();

  private:
    void Draw();
    // Writes `text` on `stream`, around the bar when that shares it.
    void Print(std::FILE* stream, const std::string& text);

    const JobRunner& m_runner;
    ReportStreams m_streams;
    std::chrono::steady_clock::time_point m_start;
    bool m_drawn = false;
};

// The bar line: a bar, "done/total", the names of the files being converted,
// the elapsed time and an estimate of the rest, cut to `width` terminal
// columns (never inside a character).
std::string BarLine(std::size_t done, std::size_t total, const std::vector<std::string>& current,
                    double elapsedSeconds, std::size_t width);

// The plain line of one finished file: "[done/total] " and its BookLine.
std::string FinishedLine(std::size_t done, std::size_t total, const BookResult& result);

// What the converter of `source` printed (`output`), as shown with -v: a
// heading that names the source, then each line indented; empty when it
// printed nothing.
std::string ConverterOutputText(const std::string& source, const std::string& output);

}  // namespace vellumar::cli
