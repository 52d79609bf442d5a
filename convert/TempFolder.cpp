#include "convert/TempFolder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "base/RuntimeError.h"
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

[[noreturn]] void Refuse(const std::string& path, const std::string& why) {
    throw RuntimeError(err::kPermissionDenied,
                       "The converter cannot use " + path + ": " + why + ". It is left alone.");
}

// The private folder must be a real folder (no link) of ours that nobody else
// may enter; inside it nobody else can place or swap anything.
void CheckPrivate(const std::string& path, const struct stat& st) {
    if (!S_ISDIR(st.st_mode)) {
        Refuse(path, "it is not a folder (or it is a symbolic link)");
    }
    if (st.st_uid != ::geteuid()) {
        Refuse(path, "it belongs to another user");
    }
    if ((st.st_mode & 077) != 0) {
        Refuse(path, "other users may use it; its mode must be 0700");
    }
}

void CheckEntry(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        if (errno == ENOENT) {
            return;
        }
        RaiseErrno(errno);
    }
    if (S_ISLNK(st.st_mode)) {
        Refuse(path, "it is a symbolic link");
    }
    if (st.st_uid != ::geteuid()) {
        Refuse(path, "it belongs to another user");
    }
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

std::string ConverterHome() {
    return ConverterHomeIn(Path());
}

std::string ConverterHomeIn(const std::string& temp) {
    struct stat st {};
    if (::stat(temp.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        throw RuntimeError(err::kPathNotFound, "The temporary folder " + temp +
                                                   " does not exist. Set TEMP to a folder.");
    }
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) == 0) {
        return temp;
    }
    const std::string home = paths::Join(temp, "vellumar-" + std::to_string(::geteuid()));
    if (::lstat(home.c_str(), &st) != 0) {
        if (errno != ENOENT) {
            RaiseErrno(errno);
        }
        // Another process of ours may create it at the same moment: that is fine,
        // the check below decides either way.
        if (::mkdir(home.c_str(), 0700) == 0) {
            ::chmod(home.c_str(), 0700);  // whatever the umask took away
        } else if (errno != EEXIST) {
            RaiseErrno(errno);
        }
        if (::lstat(home.c_str(), &st) != 0) {
            RaiseErrno(errno);
        }
    }
    CheckPrivate(home, st);
    return home;
}

std::string ArchiveCopy(const std::string& home) {
    const std::string path = paths::Join(home, "calibre.zip");
    CheckEntry(path);
    return path;
}

std::string ConverterFolder(const std::string& home) {
    const std::string path = paths::Join(home, "calibre");
    CheckEntry(path);
    return path;
}

std::string ConverterProgram(const std::string& home) {
    return paths::Join(ConverterFolder(home), "ebook-convert");
}

}  // namespace vellumar::TempFolder
