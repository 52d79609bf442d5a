/*
 * Lists a folder through one descriptor read in batches with getdents64 into a stack buffer. The
 * constructor opens the folder and records errno for OpenError, and ForEach then walks every
 * record of each batch. NamesStartingWith combines the two to filter names by prefix.
 */
#include "files/FolderReader.h"

#include <dirent.h>

#include <cerrno>

namespace vellumar {

// errno is read right after open; it matters only when the descriptor is invalid, which OpenError
// checks.
FolderReader::FolderReader(const std::string& folder, int extraFlags)
    : m_fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | extraFlags)),
      m_error(errno) {}

int FolderReader::ForEach(const Visit& visit) {
    // alignas(8) lets records be read in place as dirent64.
    alignas(8) char buffer[32768];
    for (;;) {
        const ssize_t n = ::getdents64(m_fd.Get(), buffer, sizeof buffer);
        if (n == 0) {
            return 0;
        }
        if (n < 0) {
            // A read interrupted by a signal is retried rather than reported.
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        for (ssize_t at = 0; at < n;) {
            const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
            // d_reclen gives the length of this record, because records vary with their name's
            // length.
            at += entry->d_reclen;
            const std::string_view name = entry->d_name;
            if (name != "." && name != "..") {
                visit(name, entry->d_type);
            }
        }
    }
}

std::vector<std::string> NamesStartingWith(const std::string& folder, std::string_view prefix) {
    FolderReader reader(folder);
    std::vector<std::string> names;
    // The result of ForEach is ignored, so a failed read returns the names found up to that point.
    if (reader.OpenError() == 0) {
        reader.ForEach([&](std::string_view name, unsigned char) {
            if (name.starts_with(prefix)) {
                names.emplace_back(name);
            }
        });
    }
    return names;
}

}  // namespace vellumar
