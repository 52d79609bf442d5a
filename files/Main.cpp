#include "files/Main.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <random>
#include <vector>

#include "base/RuntimeError.h"
#include "base/UniqueFd.h"
#include "files/Attributes.h"
#include "files/FolderReader.h"

namespace vellumar::Main {

namespace {

class NullPump final : public IEventPump {
  public:
    void DoEvents() override {}
    void WaitFor(std::chrono::milliseconds, std::span<const int>) override {}
};

// One pass over non-overlapping pairs: "aa" -> "a", "aaa" -> "aa", "aaaa" -> "aa".
std::string CollapsePairs(std::string_view text, char separator) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        out += text[i];
        if (text[i] == separator && i + 1 < text.size() && text[i + 1] == separator) {
            ++i;
        }
    }
    return out;
}

void WriteAll(int fd, std::span<const std::byte> bytes) {
    const std::byte* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            RaiseErrno(errno);
        }
        p += n;
        left -= std::size_t(n);
    }
}

std::string TemporarySibling(const std::string& path) {
    static std::mt19937_64 draw{std::random_device{}()};
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".part-%016llx", static_cast<unsigned long long>(draw()));
    return path + suffix;
}

std::string ParentFolder(const std::string& path) {
    const auto p = path.rfind(kNativeSeparator);
    if (p == std::string::npos) {
        return ".";
    }
    return p == 0 ? std::string(1, kNativeSeparator) : path.substr(0, p);
}

// Removes the partial copies of `path` (its ".part-" siblings) that are ours
// and that no writer holds any more.
void RemoveStalePartials(const std::string& path) {
    const std::string folder = ParentFolder(path);
    for (const std::string& name : NamesStartingWith(folder, FileNamePart(path) + ".part-")) {
        const std::string partial = folder + kNativeSeparator + name;
        UniqueFd fd(::open(partial.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        struct stat st {};
        if (fd.Valid() && ::fstat(fd.Get(), &st) == 0 && S_ISREG(st.st_mode) &&
            st.st_uid == ::geteuid() && ::flock(fd.Get(), LOCK_EX | LOCK_NB) == 0) {
            ::unlink(partial.c_str());
        }
    }
}

// Renames the finished `temporary` to `path` unless `path` exists meanwhile,
// in which case that file stays and the temporary goes. No hard link is
// needed, so file systems without them (FAT, many network mounts) work too.
void MoveIntoPlace(const std::string& temporary, const std::string& path) {
    if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0) {
        return;
    }
    int error = errno;
    if (error == EINVAL || error == ENOSYS) {
        // The file system cannot refuse to replace; look first, then rename.
        error = FileExists(path)                                 ? EEXIST
                : ::rename(temporary.c_str(), path.c_str()) == 0 ? 0
                                                                 : errno;
    }
    if (error == EEXIST) {
        ::unlink(temporary.c_str());
        return;
    }
    if (error != 0) {
        RaiseErrno(error);
    }
}

// Lists the names in `folder` without following a link in its place.
std::vector<std::string> ListFolder(const std::string& folder) {
    FolderReader reader(folder, O_NOFOLLOW);
    if (const int e = reader.OpenError(); e != 0) {
        RaiseErrno(e);
    }
    std::vector<std::string> names;
    if (const int e =
            reader.ForEach([&](std::string_view name, unsigned char) { names.emplace_back(name); });
        e != 0) {
        RaiseErrno(e);
    }
    return names;
}

}  // namespace

IEventPump& NoEvents() {
    static NullPump pump;
    return pump;
}

bool FileExists(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

void KillFile(const std::string& path, IEventPump& pump) {
    try {
        pump.DoEvents();
    } catch (...) {
    }
    if (!path.empty() && ::unlink(path.c_str()) == 0) {
        return;
    }
    try {
        ForceDeleteFile(path);
    } catch (...) {
    }
}

void ForceDeleteFile(const std::string& path) {
    if (path.empty()) {
        Raise(err::kFileNotFound);
    }
    if (::unlink(path.c_str()) == 0) {
        return;
    }
    const int error = errno;
    // Here a file's own mode never stops its deletion: only its folder's
    // does. When that folder is ours and we took the right to change it away,
    // lend it back for this one delete. Anything else is left as it is.
    const std::string folder = ParentFolder(path);
    struct stat st {};
    const bool lockedByUs = (error == EACCES || error == EPERM) &&
                            ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
                            st.st_uid == ::geteuid() &&
                            (st.st_mode & (S_IWUSR | S_IXUSR)) != (S_IWUSR | S_IXUSR);
    if (!lockedByUs) {
        RaiseErrno(error);
    }
    const mode_t mode = st.st_mode & 07777;
    if (::chmod(folder.c_str(), mode | S_IWUSR | S_IXUSR) != 0) {
        RaiseErrno(error);
    }
    const int removed = ::unlink(path.c_str());
    const int removeError = errno;
    ::chmod(folder.c_str(), mode);
    if (removed != 0) {
        RaiseErrno(removeError);
    }
}

void RemoveFolder(const std::string& path) {
    if (!path.empty()) {
        ::rmdir(path.c_str());
    }
}

std::string FileNamePart(std::string_view path, char separator) {
    const auto p = path.rfind(separator);
    return std::string(p == std::string_view::npos ? path : path.substr(p + 1));
}

std::string FolderPart(std::string_view path, char separator) {
    const auto p = path.rfind(separator);
    return p == std::string_view::npos ? std::string() : std::string(path.substr(0, p + 1));
}

std::string StripExtension(std::string_view name) {
    const auto p = name.rfind('.');
    if (p == std::string_view::npos || p == 0) {
        return std::string(name);
    }
    return std::string(name.substr(0, p));
}

void WriteBytesIfMissing(std::span<const std::byte> bytes, const std::string& path,
                         IEventPump& pump) {
    pump.DoEvents();
    if (FileExists(path)) {
        return;
    }
    if (path.empty()) {
        Raise(err::kBadFileName);
    }
    RemoveStalePartials(path);
    const std::string temporary = TemporarySibling(path);
    UniqueFd fd(
        ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (!fd.Valid()) {
        RaiseErrno(errno);
    }
    try {
        // Held until the copy is in place: a partial copy nobody holds is a
        // leftover of a writer that died, which the next writer removes.
        // The duplicate keeps the lock while the first descriptor is closed,
        // which is where some file systems report a failed write.
        ::flock(fd.Get(), LOCK_EX | LOCK_NB);
        const UniqueFd lock(::fcntl(fd.Get(), F_DUPFD_CLOEXEC, 0));
        WriteAll(fd.Get(), bytes);
        if (fd.Close() != 0) {
            RaiseErrno(errno);
        }
        MoveIntoPlace(temporary, path);
    } catch (...) {
        ::unlink(temporary.c_str());
        throw;
    }
}

void DeleteFolderTree(const std::string& folder, IEventPump& pump) {
    struct stat st {};
    if (!IsFolder(folder) || ::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        return;
    }
    // A folder must be writable and listable before its entries can go.
    SetAttributes(folder, attr::kNormal);
    const std::vector<std::string> names = ListFolder(folder);
    for (const std::string& name : names) {
        const std::string path = folder + kNativeSeparator + name;
        const std::uint32_t attributes = GetAttributes(path);
        if ((attributes & attr::kDirectory) && !(attributes & attr::kReparsePoint)) {
            DeleteFolderTree(path, pump);
        } else {
            SetAttributes(path, attr::kNormal);
            KillFile(path, pump);
        }
    }
    RemoveFolder(folder);
}

bool IsFolder(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string CollapseBackslashes(std::string_view path, char separator) {
    if (path.empty() || path.front() != separator) {
        return CollapsePairs(path, separator);
    }
    std::size_t s = 1;
    while (s < path.size() && path[s] == separator) {
        ++s;
    }
    return std::string(2, separator) + CollapsePairs(path.substr(s), separator);
}

std::string CollapsePath(std::string_view path, char separator) {
    const bool singleLead =
        !path.empty() && path[0] == separator && (path.size() == 1 || path[1] != separator);
    if (!singleLead) {
        return CollapseBackslashes(path, separator);
    }
    return separator + CollapsePairs(path.substr(1), separator);
}

std::string JoinPath(std::string_view folder, std::string_view name, char separator) {
    std::string joined(folder);
    joined += separator;
    joined += name;
    const bool pairLead = folder.size() >= 2 && folder[0] == separator && folder[1] == separator;
    if (pairLead || joined.front() != separator) {
        return CollapseBackslashes(joined, separator);
    }
    std::size_t s = 1;
    while (s < joined.size() && joined[s] == separator) {
        ++s;
    }
    return separator + CollapsePairs(std::string_view(joined).substr(s), separator);
}

}  // namespace vellumar::Main
