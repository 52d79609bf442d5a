#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "convert/BookResult.h"

// What a batch came to, told from its books' results: the counts, the closing
// message of the window, the report a user copies or saves, and the JSON
// summary of the command line. One model, so the front ends never disagree.
namespace vellumar {

struct BatchCounts {
    std::size_t books = 0;
    std::size_t converted = 0;
    std::size_t failed = 0;
    std::size_t stopped = 0;
    // Still waiting: left out by a stop before they started.
    std::size_t notStarted = 0;
};
BatchCounts CountResults(const std::vector<BookResult>& results);

// "1 file", "12 files".
std::string FileCount(std::size_t count);

// "m:ss", or "h:mm:ss" from an hour on.
std::string FormatDuration(double seconds);

// One book as one line: "converted: SOURCE -> OUTPUT (1.2 s)", "converted by
// calibre: ...", "failed: SOURCE: REASON", "stopped: SOURCE: REASON",
// "waiting: SOURCE" or "converting: SOURCE".
std::string BookLine(const BookResult& result);

// What became of a book, without its source: "converted: OUTPUT (1.2 s)",
// "failed: REASON", "stopped: REASON", "waiting" or "converting".
std::string BookOutcomeLine(const BookResult& result);

// The closing message: "Done.", then how many of how many files were
// converted and in what time, how many a stop left out, the `notes` paragraph
// when there is one, and last how many could not be converted, which the list
// of FailureLines follows.
std::string DoneMessage(const BatchCounts& counts, double seconds, const std::string& notes = {});

// One line per book that failed, "SOURCE: REASON": the list the closing
// message shows below it.
std::string FailureLines(const std::vector<BookResult>& results);

// The report as plain text: the counts and the time, then BookLine of every
// book in order.
std::string ReportText(const std::vector<BookResult>& results, double seconds);

// `text` as a JSON string, quotes included. Control characters, quotes and
// backslashes are escaped; each byte that is not part of valid UTF-8 (file
// names may hold any bytes) becomes the escape of U+DC00 + the byte, so the
// document always parses and still names the file exactly.
std::string JsonString(std::string_view text);

// The batch as one JSON object: "files" (each with "source", "output",
// "status" of "converted", "failed", "interrupted" (stopped), "not started" or
// "converting", "seconds", "converter" ("native" or "calibre") once one ran,
// and "error" unless it converted), the counts "converted", "failed"
// (interrupted files count as failed) and "not_started", "seconds" for the
// whole run and "interrupted".
std::string JsonSummary(const std::vector<BookResult>& results, double seconds, bool interrupted);

}  // namespace vellumar
