/*
 * Splits searchPath at ':' with "/opt/calibre" appended as the last entry. Empty entries are
 * skipped. The result is the first folder whose ebook-convert is a regular file we may execute and
 * is not the same device and inode as `self`.
 */
#include "converter/CalibreLocator.h"

#include <sys/stat.h>
#include <unistd.h>

namespace vellumar::converter {

namespace {

bool SameFile(const std::string& a, const std::string& b) {
    struct stat sa {};
    struct stat sb {};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

bool IsExecutableFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

std::optional<std::string> FindCalibreConverter(std::string_view searchPath,
                                                const std::string& self) {
    std::string folders(searchPath);
    folders += ":/opt/calibre";
    std::size_t start = 0;
    // The `<=` lets the final entry, which ends at size, be read; start only passes size after
    // that entry.
    while (start <= folders.size()) {
        std::size_t end = folders.find(':', start);
        if (end == std::string::npos) {
            end = folders.size();
        }
        const std::string folder = folders.substr(start, end - start);
        start = end + 1;
        if (folder.empty()) {
            continue;  // an empty entry means the current folder; never trust it here
        }
        const std::string candidate = folder + "/ebook-convert";
        // When either path cannot be stat'ed, SameFile is false, so the candidate is accepted.
        if (IsExecutableFile(candidate) && !SameFile(candidate, self)) {
            return candidate;
        }
    }
    return std::nullopt;
}

}  // namespace vellumar::converter
