/*
 * Turns a run's jobs and their results into a JSON report. JsonString escapes each text value so
 * that any file name, even one that is not UTF-8, fits in the document. JsonSummary walks the jobs
 * with the result at the same index, writes one object per file and adds the totals after the
 * list. Number gives every time with three decimals.
 */
#include "cli/JsonSummary.h"

#include <chrono>
#include <cstdio>

#include "base/Utf8.h"

namespace vellumar::cli {

namespace {

// Three fixed decimals, so 1.23456 s prints as 1.235 and 2 prints as 2.000.
std::string Number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", value);
    return text;
}

const char* StatusName(JobStatus status) {
    switch (status) {
        case JobStatus::Converted:
            return "converted";
        case JobStatus::Interrupted:
            return "interrupted";
        case JobStatus::Failed:
            return "failed";
        // Any status not named above reads as "not started".
        default:
            return "not started";
    }
}

}  // namespace

std::string JsonString(std::string_view text) {
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        // Bytes from 0x80 up start a multi-byte sequence. A valid one is copied as it is, since
        // JSON allows raw UTF-8, and either way the index moves on by the length the decoder
        // reports.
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

std::string JsonSummary(const std::vector<Job>& jobs, const std::vector<JobResult>& results,
                        double seconds, bool interrupted) {
    std::size_t converted = 0;
    std::string files;
    // results must hold at least as many entries as jobs, because each result is read at its job's
    // index.
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        const JobResult& result = results[i];
        if (result.status == JobStatus::Converted) {
            ++converted;
        }
        files += i == 0 ? "\n    " : ",\n    ";
        files += "{\"source\": " + JsonString(jobs[i].source) +
                 ", \"output\": " + JsonString(jobs[i].output) + ", \"status\": \"" +
                 StatusName(result.status) +
                 "\", \"seconds\": " + Number(std::chrono::duration<double>(result.time).count());
        if (result.status != JobStatus::Converted) {
            files += ", \"error\": " + JsonString(result.reason);
        }
        files += "}";
    }
    // An empty list closes on the same line as "files": [. The failed count is every job that did
    // not convert, so 5 jobs with 3 converted give failed 2, whatever the statuses of the other
    // two.
    return "{\n  \"files\": [" + files + (jobs.empty() ? "],\n" : "\n  ],\n") +
           "  \"converted\": " + std::to_string(converted) +
           ",\n  \"failed\": " + std::to_string(jobs.size() - converted) +
           ",\n  \"seconds\": " + Number(seconds) +
           ",\n  \"interrupted\": " + (interrupted ? "true" : "false") + "\n}\n";
}

}  // namespace vellumar::cli
