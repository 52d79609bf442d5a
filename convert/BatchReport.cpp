/*
 * Turns a batch's book results into text: the JSON summary, counts, durations, and the lines and
 * messages a person reads. CountResults tallies the statuses, and the summary, DoneMessage and
 * ReportText build on its counts. Outcome chooses either the output path and time or the reason,
 * and BookLine and BookOutcomeLine put it after the StatusWord. JsonString and JsonSummary write
 * each file as a JSON object with its names escaped.
 */
#include "convert/BatchReport.h"

#include <chrono>
#include <cmath>
#include <cstdio>

#include "base/Utf8.h"

namespace vellumar {

namespace {

// Three fixed decimals, so 0.5 s prints as 0.500.
std::string Number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", value);
    return text;
}

double Seconds(std::chrono::steady_clock::duration time) {
    return std::chrono::duration<double>(time).count();
}

const char* JsonStatus(BookStatus status) {
    switch (status) {
        case BookStatus::Converted:
            return "converted";
        case BookStatus::Stopped:
            return "interrupted";
        case BookStatus::Failed:
            return "failed";
        case BookStatus::Converting:
            return "converting";
        // Statuses not named above, such as Waiting, read as not started.
        default:
            return "not started";
    }
}

// For example, OfFiles(3, 5) gives "3 of 5 files" and OfFiles(1, 1) gives "1 of 1 file".
std::string OfFiles(std::size_t part, std::size_t whole) {
    return std::to_string(part) + " of " + FileCount(whole);
}

}  // namespace

std::string JsonString(std::string_view text) {
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        // Bytes from 0x80 up are decoded as UTF-8. A valid character is copied unchanged and an
        // invalid start is escaped; either way the index moves on by the decoder's length.
        if (c >= 0x80) {
            const utf8::Character character = utf8::DecodeAt(text, i);
            if (character.valid) {
                out.append(text.substr(i, character.length));
            } else {
                // A byte of a name that is not UTF-8, as the lone surrogate
                // U+DC80 + byte: the usual way to carry such bytes in text
                // (Python's surrogateescape reads it back to the same byte).
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\udc%02x", c);
                out += escaped;
            }
            i += character.length;
            continue;
        }
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (c < 0x20 || c == 0x7F) {
                    char escaped[8];
                    std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                    out += escaped;
                } else {
                    out += char(c);
                }
        }
        ++i;
    }
    return out + "\"";
}

std::string JsonSummary(const std::vector<BookResult>& results, double seconds, bool interrupted) {
    std::string files;
    for (std::size_t i = 0; i < results.size(); ++i) {
        const BookResult& result = results[i];
        files += i == 0 ? "\n    " : ",\n    ";
        files += "{\"source\": " + JsonString(result.source) +
                 ", \"output\": " + JsonString(result.output) + ", \"status\": \"" +
                 JsonStatus(result.status) + "\", \"seconds\": " + Number(Seconds(result.time));
        // The converter name appears only when one was chosen, as calibre or native.
        if (result.converter != BookConverter::None) {
            files += std::string(", \"converter\": \"") +
                     (result.converter == BookConverter::Calibre ? "calibre" : "native") + "\"";
        }
        if (result.status != BookStatus::Converted) {
            files += ", \"error\": " + JsonString(result.reason);
        }
        files += "}";
    }
    const BatchCounts counts = CountResults(results);
    // "failed" takes every book except converted and not-started ones, so stopped and
    // still-converting books count in it. For example, 6 books with 3 converted and 1 waiting give
    // failed 2 and not_started 1.
    return "{\n  \"files\": [" + files + (results.empty() ? "],\n" : "\n  ],\n") +
           "  \"converted\": " + std::to_string(counts.converted) + ",\n  \"failed\": " +
           std::to_string(counts.books - counts.converted - counts.notStarted) +
           ",\n  \"not_started\": " + std::to_string(counts.notStarted) +
           ",\n  \"seconds\": " + Number(seconds) +
           ",\n  \"interrupted\": " + (interrupted ? "true" : "false") + "\n}\n";
}

std::string FileCount(std::size_t count) {
    return std::to_string(count) + (count == 1 ? " file" : " files");
}

BatchCounts CountResults(const std::vector<BookResult>& results) {
    BatchCounts counts;
    counts.books = results.size();
    // Each status adds to at most one count. A Converting book counts only in books, so the four
    // counts can add up to less than books.
    for (const BookResult& result : results) {
        counts.converted += result.status == BookStatus::Converted ? 1 : 0;
        counts.failed += result.status == BookStatus::Failed ? 1 : 0;
        counts.stopped += result.status == BookStatus::Stopped ? 1 : 0;
        counts.notStarted += result.status == BookStatus::Waiting ? 1 : 0;
    }
    return counts;
}

std::string FormatDuration(double seconds) {
    // Rounds to whole seconds and treats a negative time as zero: 75.4 gives 1:15, 3725 gives
    // 1:02:05, and 59.6 rounds up to 1:00.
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

// The result's path and time of a converted book, the reason of any other.
std::string Outcome(const BookResult& result) {
    if (result.status != BookStatus::Converted) {
        return result.reason;
    }
    char time[32];
    // One decimal, so 12.34 s reads " (12.3 s)" after the output path.
    std::snprintf(time, sizeof time, " (%.1f s)", Seconds(result.time));
    return result.output + time;
}

std::string BookLine(const BookResult& result) {
    std::string line = std::string(StatusWord(result)) + ": " + result.source;
    const std::string outcome = Outcome(result);
    // A failure with an empty reason gives just the status word and the source.
    if (outcome.empty()) {
        return line;
    }
    return line + (result.status == BookStatus::Converted ? " -> " : ": ") + outcome;
}

std::string BookOutcomeLine(const BookResult& result) {
    const std::string outcome = Outcome(result);
    // Gives the same outcome without the source; when the outcome is empty, nothing follows the
    // status word.
    return std::string(StatusWord(result)) + (outcome.empty() ? "" : ": " + outcome);
}

std::string DoneMessage(const BatchCounts& counts, double seconds, const std::string& notes) {
    std::string text = "Done.\n\n" + OfFiles(counts.converted, counts.books) + " converted in " +
                       FormatDuration(seconds) + ".";
    // Stopped books get a sentence of their own and are not counted among the failures.
    if (counts.stopped > 0) {
        text += "\n" + FileCount(counts.stopped) + (counts.stopped == 1 ? " was" : " were") +
                " not converted, because the batch was stopped.";
    }
    if (!notes.empty()) {
        text += "\n\n" + notes;
    }
    // The failure heading ends in a colon. A blank line separates it from the notes, and a single
    // line break separates it from the counts.
    if (counts.failed > 0) {
        text += (notes.empty() ? "\n" : "\n\n") + OfFiles(counts.failed, counts.books) +
                " could not be converted:";
    }
    return text;
}

std::string FailureLines(const std::vector<BookResult>& results) {
    std::string lines;
    for (const BookResult& result : results) {
        // Only Failed books are listed; stopped and waiting ones are left out. The lines are
        // joined with no final newline.
        if (result.status == BookStatus::Failed) {
            lines += (lines.empty() ? "" : "\n") + result.source + ": " + result.reason;
        }
    }
    return lines;
}

std::string ReportText(const std::vector<BookResult>& results, double seconds) {
    const BatchCounts counts = CountResults(results);
    // Waiting books appear in no count of this line, only in the total of books and in the
    // per-book lines below.
    std::string text = OfFiles(counts.converted, counts.books) + " converted, " +
                       std::to_string(counts.failed) + " failed, " +
                       std::to_string(counts.stopped) + " stopped, in " + FormatDuration(seconds) +
                       ".\n\n";
    for (const BookResult& result : results) {
        text += BookLine(result) + "\n";
    }
    return text;
}

}  // namespace vellumar
