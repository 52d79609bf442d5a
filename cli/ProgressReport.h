#pragma once

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/JobRunner.h"

namespace vellumar::cli {

enum class ReportStyle {
    Silent,  // nothing
    Lines,   // one plain line per finished file
    Bar,     // a progress bar redrawn in place, for a terminal
};

// Shows the run's progress on `stream` as it goes.
class ProgressReport final : public IJobListener {
  public:
    ProgressReport(const JobRunner& runner, std::FILE* stream, ReportStyle style);

    void Started(std::size_t job) override;
    void Finished(std::size_t job) override;
    void Tick() override;

    // Clears the bar, so that what follows starts on a clean line.
    void Close();

  private:
    void Draw();

    const JobRunner& m_runner;
    std::FILE* m_stream;
    ReportStyle m_style;
    std::chrono::steady_clock::time_point m_start;
    bool m_drawn = false;
};

// "m:ss", or "h:mm:ss" from an hour on.
std::string FormatDuration(double seconds);

// The bar line: a bar, "done/total", the names of the files being converted,
// the elapsed time and an estimate of the rest, cut to `width` characters
// (never inside a UTF-8 sequence).
std::string BarLine(std::size_t done, std::size_t total, const std::vector<std::string>& current,
                    double elapsedSeconds, std::size_t width);

// The plain line of one finished file: "[done/total] converted SOURCE -> OUTPUT
// (time)", or "failed" / "interrupted" with the source and the reason.
std::string FinishedLine(std::size_t done, std::size_t total, const Job& job,
                         const JobResult& result);

}  // namespace vellumar::cli
