#include "convert/RunFolder.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>
#include <string_view>
#include <utility>
#include <vector>

#include "base/RuntimeError.h"
#include "files/FolderReader.h"
#include "files/Main.h"
#include "files/Paths.h"

namespace vellumar {

namespace {

constexpr std::string_view kPrefix = "vellumar-run-";

// Opens the folder `path` itself (never a link in its place) for locking. The
// descriptor is inherited by the converters the run starts, so that the lock
// lasts while any of them still works in the folder.
UniqueFd OpenForLock(const std::string& path) {
    return UniqueFd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW));
}

// True when `fd` still is the folder at `path`: a run that removed an
// abandoned folder may have taken it away between our mkdtemp and our lock.
bool StillThere(int fd, const std::string& path) {
    struct stat held {};
    struct stat named {};
    return ::fstat(fd, &held) == 0 && held.st_nlink > 0 && ::lstat(path.c_str(), &named) == 0 &&
           held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

}  // namespace

int RemoveAbandonedRuns(const std::string& base) {
    std::vector<std::string> found;
    for (const std::string& name : NamesStartingWith(base, kPrefix)) {
        found.push_back(paths::Join(base, name));
    }
    int removed = 0;
    for (const std::string& folder : found) {
        const UniqueFd fd = OpenForLock(folder);
        struct stat st {};
        if (!fd.Valid() || ::fstat(fd.Get(), &st) != 0 || st.st_uid != ::geteuid() ||
            ::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) {
            continue;  // not ours, or a living run holds it
        }
        try {
            Main::DeleteFolderTree(folder);
        } catch (...) {
            // What stays is tried again by the next run.
        }
        removed += Main::IsFolder(folder) ? 0 : 1;
    }
    return removed;
}

RunFolder::RunFolder(TempFolder::Base base) : m_base(std::move(base)) {
    RemoveAbandonedRuns(m_base.folder);
    for (int attempt = 0;; ++attempt) {
        std::string pattern = paths::Join(m_base.folder, std::string(kPrefix) + "XXXXXX");
        if (::mkdtemp(pattern.data()) == nullptr) {
            RaiseErrno(errno, "RunFolder");
        }
        UniqueFd lock = OpenForLock(pattern);
        if (lock.Valid() && ::flock(lock.Get(), LOCK_EX) == 0 && StillThere(lock.Get(), pattern)) {
            m_path = std::move(pattern);
            m_lock = std::move(lock);
            return;
        }
        if (attempt == 3) {
            RaiseErrno(lock.Valid() ? ENOENT : errno, "RunFolder");
        }
    }
}

RunFolder::~RunFolder() {
    try {
        Main::DeleteFolderTree(m_path);
    } catch (...) {
        // What stays is removed by a later run once nothing holds it.
    }
    m_lock.Close();
    if (m_base.ours) {
        Main::RemoveFolder(m_base.folder);
    }
}

}  // namespace vellumar
