/*
 * Maps POSIX file modes to and from the program's attribute bits. GetAttributes uses lstat so that
 * a link is described as itself, and adds the directory bit only when stat through the link finds
 * a folder. Write permission and a leading-dot name give read-only and hidden. SetAttributes
 * changes only write permission bits and leaves links untouched. Both raise kFileNotFound for an
 * empty path and the errno-based error for any other failure.
 */
#include "files/Attributes.h"

#include <sys/stat.h>

#include <cerrno>
#include <string_view>

#include "base/RuntimeError.h"
#include "files/Paths.h"

namespace vellumar {

namespace {

// Trailing separators are trimmed first, so "dir/.cache/" still counts as hidden. For example,
// "a/.x" gives the name ".x", which is hidden, while "/" stays "/" with an empty name, which is
// not.
bool NameIsHidden(std::string_view whole) {
    const std::string trimmed = paths::WithoutTrailingSeparator(whole);
    const std::string_view path = trimmed;
    const auto slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    return !name.empty() && name.front() == '.' && name != "." && name != "..";
}

}  // namespace

std::uint32_t GetAttributes(const std::string& path) {
    struct stat st {};
    if (path.empty()) {
        Raise(err::kFileNotFound);
    }
    if (::lstat(path.c_str(), &st) != 0) {
        RaiseErrno(errno);
    }
    std::uint32_t attributes = attr::kNormal;
    // A link gets neither the read-only nor the archive bit, because its own mode is never
    // consulted.
    if (S_ISLNK(st.st_mode)) {
        attributes |= attr::kReparsePoint;
        struct stat target {};
        // stat follows the link, so a dangling link fails here without raising and stays a plain
        // reparse point.
        if (::stat(path.c_str(), &target) == 0 && S_ISDIR(target.st_mode)) {
            attributes |= attr::kDirectory;
        }
    } else {
        if (S_ISDIR(st.st_mode)) {
            attributes |= attr::kDirectory;
        } else if (S_ISREG(st.st_mode)) {
            attributes |= attr::kArchive;
        }
        if ((st.st_mode & S_IWUSR) == 0) {
            attributes |= attr::kReadOnly;
        }
    }
    if (NameIsHidden(path)) {
        attributes |= attr::kHidden;
    }
    return attributes;
}

void SetAttributes(const std::string& path, std::uint32_t attributes) {
    struct stat st {};
    if (path.empty()) {
        Raise(err::kFileNotFound);
    }
    if (::lstat(path.c_str(), &st) != 0) {
        RaiseErrno(errno);
    }
    if (S_ISLNK(st.st_mode)) {
        return;
    }
    // The 07777 mask drops the file-type bits, so that this value compares directly with the mode
    // to set.
    mode_t mode = st.st_mode & 07777;
    if (attributes & attr::kReadOnly) {
        // Setting read-only removes write permission for owner, group and others, but clearing it
        // restores only the owner's.
        mode &= ~mode_t(S_IWUSR | S_IWGRP | S_IWOTH);
    } else {
        mode |= S_IWUSR;
        if (S_ISDIR(st.st_mode)) {
            mode |= S_IRUSR | S_IXUSR;  // a folder must stay listable to be emptied
        }
    }
    // chmod is skipped when nothing changes, so an entry already in the wanted state needs no
    // right to change its mode.
    if (mode != (st.st_mode & 07777) && ::chmod(path.c_str(), mode) != 0) {
        RaiseErrno(errno);
    }
}

}  // namespace vellumar
