#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "cli/JobRunner.h"

namespace vellumar::cli {

// `text` as a JSON string, quotes included. Control characters, quotes and
// backslashes are escaped; each byte that is not part of valid UTF-8 (file
// names may hold any bytes) becomes the escape of U+DC00 + the byte, so the
// document always parses and still names the file exactly.
std::string JsonString(std::string_view text);

// The run as one JSON object: "files" (each with "source", "output", "status"
// of "converted", "failed" or "interrupted", "seconds", and "error" unless it
// converted), the counts "converted" and "failed" (interrupted files count as
// failed), "seconds" for the whole run and "interrupted".
std::string JsonSummary(const std::vector<Job>& jobs, const std::vector<JobResult>& results,
                        double seconds, bool interrupted);

}  // namespace vellumar::cli
