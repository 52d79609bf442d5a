#include "cli/JsonSummary.h"

#include <chrono>
#include <cstdio>

namespace vellumar::cli {

namespace {

// The length of the valid UTF-8 sequence at `i`, 0 when there is none.
std::size_t Utf8Length(std::string_view text, std::size_t i) {
    const auto b0 = static_cast<unsigned char>(text[i]);
    std::size_t length = 0;
    char32_t cp = 0;
    char32_t minimum = 0;
    if ((b0 & 0xE0) == 0xC0) {
        length = 2, cp = b0 & 0x1F, minimum = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        length = 3, cp = b0 & 0x0F, minimum = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        length = 4, cp = b0 & 0x07, minimum = 0x10000;
    } else {
        return 0;
    }
    if (i + length > text.size()) {
        return 0;
    }
    for (std::size_t k = 1; k < length; ++k) {
        const auto b = static_cast<unsigned char>(text[i + k]);
        if ((b & 0xC0) != 0x80) {
            return 0;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        return 0;
    }
    return length;
}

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
        default:
            return "not started";
    }
}

}  // namespace

std::string JsonString(std::string_view text) {
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            const std::size_t length = Utf8Length(text, i);
            if (length == 0) {
                out += "\\ufffd";
                ++i;
            } else {
                out.append(text.substr(i, length));
                i += length;
            }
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
    return "{\n  \"files\": [" + files + (jobs.empty() ? "],\n" : "\n  ],\n") +
           "  \"converted\": " + std::to_string(converted) +
           ",\n  \"failed\": " + std::to_string(jobs.size() - converted) +
           ",\n  \"seconds\": " + Number(seconds) +
           ",\n  \"interrupted\": " + (interrupted ? "true" : "false") + "\n}\n";
}

}  // namespace vellumar::cli
