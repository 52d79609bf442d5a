#include "cli/ProgressReport.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>

#include "files/Main.h"

namespace vellumar::cli {

namespace {

constexpr std::size_t kBarWidth = 20;
constexpr std::size_t kDefaultColumns = 80;

double Seconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

std::string FormatSeconds(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s", seconds);
    return text;
}

// Cuts `text` to at most `width` code points.
std::string CutToWidth(const std::string& text, std::size_t width) {
    std::size_t points = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            if (points == width) {
                return text.substr(0, i);
            }
            ++points;
        }
    }
    return text;
}

std::size_t Columns(std::FILE* stream) {
    winsize size{};
    if (::ioctl(::fileno(stream), TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
        return size.ws_col;
    }
    return kDefaultColumns;
}

}  // namespace

std::string FormatDuration(double seconds) {
    const long total = seconds < 0 ? 0 : long(std::lround(seconds));
    char text[32];
    if (total >= 3600) {
        std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", total / 3600, total / 60 % 60,
                      total % 60);
    } else {
        std::snprintf(text, sizeof text, "%ld:%02ld", total / 60, total % 60);
    }
    return text;
}

std::string BarLine(std::size_t done, std::size_t total, const std::vector<std::string>& current,
                    double elapsedSeconds, std::size_t width) {
    const std::size_t filled = total == 0 ? kBarWidth : done * kBarWidth / total;
    std::string line = "[" + std::string(filled, '#') + std::string(kBarWidth - filled, '-') +
                       "] " + std::to_string(done) + "/" + std::to_string(total) + " " +
                       FormatDuration(elapsedSeconds);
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
    return CutToWidth(line, width);
}

std::string FinishedLine(std::size_t done, std::size_t total, const Job& job,
                         const JobResult& result) {
    std::string line = "[" + std::to_string(done) + "/" + std::to_string(total) + "] ";
    switch (result.status) {
        case JobStatus::Converted:
            return line + "converted " + job.source + " -> " + job.output + " (" +
                   FormatSeconds(Seconds(result.time)) + ")";
        case JobStatus::Interrupted:
            return line + "interrupted " + job.source + ": " + result.reason;
        default:
            return line + "failed " + job.source + ": " + result.reason;
    }
}

ProgressReport::ProgressReport(const JobRunner& runner, std::FILE* stream, ReportStyle style)
    : m_runner(runner),
      m_stream(stream),
      m_style(style),
      m_start(std::chrono::steady_clock::now()) {}

void ProgressReport::Started(std::size_t /*job*/) {
    if (m_style == ReportStyle::Bar) {
        Draw();
    }
}

void ProgressReport::Finished(std::size_t job) {
    if (m_style == ReportStyle::Lines) {
        const std::string line = FinishedLine(m_runner.FinishedCount(), m_runner.Jobs().size(),
                                              m_runner.Jobs()[job], m_runner.Results()[job]);
        std::fprintf(m_stream, "%s\n", line.c_str());
        std::fflush(m_stream);
    } else if (m_style == ReportStyle::Bar) {
        Draw();
    }
}

void ProgressReport::Tick() {
    if (m_style == ReportStyle::Bar) {
        Draw();
    }
}

void ProgressReport::Draw() {
    std::vector<std::string> current;
    for (std::size_t job : m_runner.RunningJobs()) {
        current.push_back(Main::FileNamePart(m_runner.Jobs()[job].source));
    }
    const double elapsed = Seconds(std::chrono::steady_clock::now() - m_start);
    const std::size_t columns = Columns(m_stream);
    const std::string line = BarLine(m_runner.FinishedCount(), m_runner.Jobs().size(), current,
                                     elapsed, columns > 1 ? columns - 1 : columns);
    std::fprintf(m_stream, "\r%s\x1b[K", line.c_str());
    std::fflush(m_stream);
    m_drawn = true;
}

void ProgressReport::Close() {
    if (m_drawn) {
        std::fprintf(m_stream, "\r\x1b[K");
        std::fflush(m_stream);
        m_drawn = false;
    }
}

}  // namespace vellumar::cli
