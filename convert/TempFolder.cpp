#include "convert/TempFolder.h"

#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "base/RuntimeError.h"
#include "convert/RunFolder.h"
#include "files/FolderReader.h"
#include "files/Main.h"
#include "files/Paths.h"

namespace vellumar::TempFolder {

namespace {

std::string FromEnvironment(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || value[0] != '/') {
        return {};
    }
    return paths::WithoutTrailingSeparator(value);
}

enum class Trust { Direct, Shared, Unsafe };

struct Verdict {
    Trust trust = Trust::Unsafe;
    std::string reason;
};

std::string Parent(const std::string& path) {
    const auto p = path.rfind('/');
    return p == 0 || p == std::string::npos ? std::string("/") : path.substr(0, p);
}

// Looks at `folder` and every folder above it. Only this user and root may
// own them; a folder others may write to is tolerated only when it is sticky
// (they cannot rename or remove what is not theirs), and makes `folder`
// shared when it is `folder` itself.
Verdict Examine(const std::string& folder) {
    char* resolved = ::realpath(folder.c_str(), nullptr);
    if (resolved == nullptr) {
        return {Trust::Unsafe, std::string(ErrorDescription(ErrorNumberFromErrno(errno)))};
    }
    const std::string real = resolved;
    std::free(resolved);
    const uid_t me = ::geteuid();
    bool shared = false;
    for (std::string path = real;; path = Parent(path)) {
        const std::string which = path == real ? "it" : path + ", a folder above it,";
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0) {
            return {Trust::Unsafe, path + ": " + std::strerror(errno)};
        }
        if (st.st_uid != me && st.st_uid != 0) {
            return {Trust::Unsafe, which + " belongs to another user"};
        }
        if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
            if ((st.st_mode & S_ISVTX) == 0) {
                return {Trust::Unsafe, which + " may be changed by other users"};
            }
            shared = shared || path == real;
        }
        if (path == "/") {
            break;
        }
    }
    return {shared ? Trust::Shared : Trust::Direct, {}};
}

// Why `path` cannot serve as this user's private folder, "" when it can.
std::string NotPrivate(const struct stat& st) {
    if (S_ISLNK(st.st_mode)) {
        return "it is a symbolic link";
    }
    if (!S_ISDIR(st.st_mode)) {
        return "it is not a folder";
    }
    if (st.st_uid != ::geteuid()) {
        return "it belongs to another user";
    }
    if ((st.st_mode & 077) != 0) {
        return "other users may use it";
    }
    return {};
}

// Makes the folder `path` with mode 0700 unless it exists; returns lstat's
// view of it. Raises when it can be neither made nor read.
struct stat MakePrivate(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0) {
        return st;
    }
    if (errno != ENOENT) {
        RaiseErrno(errno);
    }
    // Another run of ours may make it at the same moment; the caller's check
    // decides either way.
    if (::mkdir(path.c_str(), 0700) == 0) {
        ::chmod(path.c_str(), 0700);  // whatever the umask took away
    } else if (errno != EEXIST) {
        RaiseErrno(errno);
    }
    if (::lstat(path.c_str(), &st) != 0) {
        RaiseErrno(errno);
    }
    return st;
}

// Private folders under fresh names ("vellumar-<uid>-XXXXXX") that earlier
// runs made beside a refused one, and left without a living run in them.
void RemoveAbandonedFreshFolders(const std::string& temp, const std::string& prefix) {
    for (const std::string& name : NamesStartingWith(temp, prefix)) {
        const std::string folder = paths::Join(temp, name);
        struct stat st {};
        if (::lstat(folder.c_str(), &st) == 0 && NotPrivate(st).empty()) {
            RemoveAbandonedRuns(folder);
            Main::RemoveFolder(folder);
        }
    }
}

// The base below the temporary folder `temp`, or nothing when `temp` must not
// be used (the reason is added to `notes`).
std::optional<Base> BaseIn(const std::string& temp, std::vector<std::string>& notes) {
    const Verdict verdict = Examine(temp);
    if (verdict.trust == Trust::Unsafe) {
        notes.push_back("The temporary folder " + temp + " is not used: " + verdict.reason + ".");
        return std::nullopt;
    }
    if (verdict.trust == Trust::Direct) {
        return Base{temp, false, {}};
    }
    const std::string name = "vellumar-" + std::to_string(::geteuid());
    const std::string home = paths::Join(temp, name);
    const std::string refusal = NotPrivate(MakePrivate(home));
    if (refusal.empty()) {
        return Base{home, true, {}};
    }
    // Someone else took the name: a fresh one of ours will do, so that nobody
    // can stop our runs by making that folder first.
    notes.push_back(home + " is not used: " + refusal + ".");
    RemoveAbandonedFreshFolders(temp, name + "-");
    std::string pattern = home + "-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
        RaiseErrno(errno);
    }
    return Base{pattern, true, {}};
}

// A base in the user's cache folder, where programs may run on most systems.
Base CacheBase(const std::string& cacheHome) {
    if (cacheHome.empty()) {
        throw RuntimeError(err::kPathNotFound,
                           "No folder is left for the converter: the home folder is unknown.");
    }
    MakePrivate(cacheHome);
    const std::string folder = paths::Join(cacheHome, "vellumar");
    const std::string refusal = NotPrivate(MakePrivate(folder));
    const Verdict verdict = Examine(folder);
    if (!refusal.empty() || verdict.trust != Trust::Direct) {
        throw RuntimeError(err::kPermissionDenied,
                           "The converter cannot use " + folder + ": " +
                               (refusal.empty() ? verdict.reason : refusal) + ".");
    }
    return Base{folder, true, {}};
}

}  // namespace

std::string Path() {
    for (const char* name : {"TEMP", "TMPDIR"}) {
        std::string path = FromEnvironment(name);
        if (!path.empty()) {
            return path;
        }
    }
    return "/tmp";
}

std::string CacheHome() {
    std::string cache = FromEnvironment("XDG_CACHE_HOME");
    if (!cache.empty()) {
        return cache;
    }
    std::string home = FromEnvironment("HOME");
    if (home.empty()) {
        if (const passwd* entry = ::getpwuid(::geteuid()); entry != nullptr && entry->pw_dir) {
            home = entry->pw_dir;
        }
    }
    return home.empty() ? std::string() : paths::Join(home, ".cache");
}

bool AllowsPrograms(const std::string& folder) {
    struct statvfs fs {};
    return ::statvfs(folder.c_str(), &fs) != 0 || (fs.f_flag & ST_NOEXEC) == 0;
}

Base ChooseBase(const std::string& temp, const std::string& cacheHome) {
    if (!Main::IsFolder(temp)) {
        throw RuntimeError(err::kPathNotFound, "The temporary folder " + temp +
                                                   " does not exist. Set TEMP to a folder.");
    }
    std::vector<std::string> notes;
    std::optional<Base> base = BaseIn(temp, notes);
    if (!base && temp != "/tmp" && Main::IsFolder("/tmp")) {
        base = BaseIn("/tmp", notes);
    }
    if (!base) {
        base = CacheBase(cacheHome);
    }
    if (!AllowsPrograms(base->folder)) {
        notes.push_back(base->folder +
                        " does not allow running programs (its file system is mounted noexec).");
        if (base->ours) {
            Main::RemoveFolder(base->folder);
        }
        base = CacheBase(cacheHome);
        if (!AllowsPrograms(base->folder)) {
            throw RuntimeError(err::kPermissionDenied,
                               "No folder that allows running programs is left for the "
                               "converter: " +
                                   base->folder + " does not either.");
        }
    }
    if (!notes.empty()) {
        notes.push_back("The converter is unpacked below " + base->folder + " instead.");
    }
    base->notes = std::move(notes);
    return *base;
}

std::string ArchiveCopy(const std::string& runFolder) {
    return paths::Join(runFolder, "calibre.zip");
}

std::string ConverterFolder(const std::string& runFolder) {
    return paths::Join(runFolder, "calibre");
}

std::string ConverterProgram(const std::string& runFolder) {
    return paths::Join(ConverterFolder(runFolder), "ebook-convert");
}

}  // namespace vellumar::TempFolder
