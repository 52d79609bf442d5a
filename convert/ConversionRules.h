#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "files/Main.h"

// The rules every conversion front end shares, so that the window and the
// command line name results alike and judge the converter's work alike.
namespace vellumar::ConversionRules {

// The result's file name: the source's name with its last extension replaced
// by ".lit" ("My.Book.epub" gives "My.Book.lit", "README" gives "README.lit").
inline std::string OutputName(std::string_view source) {
    return Main::StripExtension(Main::FileNamePart(source)) + ".lit";
}

// The result of `source` in the folder `folder` ("Save results to this folder").
inline std::string OutputPathIn(std::string_view folder, std::string_view source) {
    return Main::JoinPath(folder, OutputName(source));
}

// The result of `source` next to it ("Save results in folder of original file").
inline std::string OutputPathBeside(std::string_view source) {
    return Main::JoinPath(Main::FolderPart(source), OutputName(source));
}

// True when `output` names the file `source` itself: the same text, or two
// names of one existing file (a link, "./", a doubled separator). Converting
// then would destroy the source before the converter reads it.
inline bool WouldReplaceSource(const std::string& source, const std::string& output) {
    if (source == output) {
        return true;
    }
    struct stat a {};
    struct stat b {};
    return ::stat(source.c_str(), &a) == 0 && ::stat(output.c_str(), &b) == 0 &&
           a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The text that names the same output file for every spelling of its folder:
// the folder's real path and the file's name; the path itself when the folder
// cannot be resolved.
inline std::string OutputKey(const std::string& output) {
    const std::string folder = Main::FolderPart(output);
    if (char* real = ::realpath(folder.empty() ? "." : folder.c_str(), nullptr)) {
        std::string key = real;
        std::free(real);
        return key + "/" + Main::FileNamePart(output);
    }
    return output;
}

// Why a file is not converted whose result has the name of one that `earlier`
// gave in the same run: a run never replaces its own results.
inline std::string SameNameReason(const std::string& earlier) {
    return "not converted, because the result of " + earlier +
           " has the same name and was made in this run";
}

// The last line of the converter's output that holds more than blanks, without
// its leading and trailing blanks; "" when there is none. This is the line a
// failure is explained with.
inline std::string LastOutputLine(std::string_view output) {
    std::size_t end = output.size();
    while (end > 0) {
        const std::size_t start = output.find_last_of("\r\n", end - 1);
        const std::size_t from = start == std::string_view::npos ? 0 : start + 1;
        const std::string_view line = output.substr(from, end - from);
        const std::size_t first = line.find_first_not_of(" \t");
        if (first != std::string_view::npos) {
            return std::string(line.substr(first, line.find_last_not_of(" \t") - first + 1));
        }
        if (start == std::string_view::npos) {
            break;
        }
        end = start;
    }
    return {};
}

// Why one converter run did not convert its file, "" when it did: a file
// counts as converted only when the converter ended with code 0 and the
// output file has something in it. The converter's last output line explains a failure.
inline std::string FailureReason(std::int32_t exitCode, bool outputExists,
                                 std::string_view converterOutput) {
    std::string reason;
    if (exitCode != 0) {
        reason = "the converter failed with code " + std::to_string(exitCode);
    } else if (!outputExists) {
        reason = "the converter wrote no output file";
    } else {
        return {};
    }
    const std::string last = LastOutputLine(converterOutput);
    return last.empty() ? reason : reason + ": " + last;
}

}  // namespace vellumar::ConversionRules
