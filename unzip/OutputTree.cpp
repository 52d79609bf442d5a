/*
 * Turns archive entry names into relative paths that stay inside the target folder, and opens the
 * folders those paths go into. SafeRelativePath and LinkStaysInside are pure string checks built
 * on Split. OutputTree starts from the target's handle and walks down one openat per component,
 * caching each handle in m_open and recording in m_created the folders it made. Open must come
 * first, because every lookup starts from m_rootFd. Handles from Folder stay valid only until
 * Forget, and Full says when the cache has reached a cap derived from the process's open-file
 * limit.
 */
#include "unzip/OutputTree.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include "files/Paths.h"
#include "unzip/UnzipLibrary.h"

namespace vellumar::unzip {

namespace {

// Folder handles kept open: half of what the process may open, leaving the
// rest to the files being written and to the program around the unzipper.
std::size_t MaxOpenFolders() {
    rlimit limit{};
    // If the limit cannot be read or is unlimited, the cap is 4096.
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
        return 4096;
    }
    // Example: a soft limit of 1024 gives 512; 100 gives 50, which is raised to 64; 65536 gives
    // 32768, which is cut to 4096.
    return std::clamp<std::size_t>(static_cast<std::size_t>(limit.rlim_cur) / 2, 64, 4096);
}

// Cuts at every separator character and keeps empty pieces: "a//b/" gives "a", "", "b", "". An
// empty text gives one empty piece.
std::vector<std::string_view> Split(std::string_view text, std::string_view separators) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || separators.find(text[i]) != std::string_view::npos) {
            parts.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    return parts;
}

}  // namespace

RelativePath SafeRelativePath(std::string_view name, bool useFolderNames, bool spaceToUnderscore) {
    const auto unsafe = [](std::string why) {
        return RelativePath{{}, {UZP_WARNING, std::move(why)}};
    };
    // The raw name is checked before anything is dropped, so a zero byte or a leading separator is
    // refused rather than trimmed away.
    if (name.find('\0') != std::string_view::npos) {
        return unsafe("name contains a zero byte");
    }
    if (!name.empty() && (name[0] == '/' || name[0] == '\\')) {
        return unsafe("absolute path");
    }
    // Any ASCII letter followed by a colon, such as "c:x", counts as a drive prefix.
    if (name.size() >= 2 && name[1] == ':' &&
        ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'))) {
        return unsafe("drive prefix");
    }
    // Both separators are checked for "..", so "a\..\b" is refused even though a backslash is
    // otherwise kept as part of a name.
    for (const std::string_view part : Split(name, "/\\")) {
        if (part == "..") {
            return unsafe("path leads outside the target folder");
        }
    }
    std::vector<std::string_view> kept;
    // Only "/" splits the kept path, and empty and "." parts drop out, so "./a//b/" becomes "a/b".
    for (const std::string_view part : Split(name, "/")) {
        if (!part.empty() && part != ".") {
            kept.push_back(part);
        }
    }
    // Without folder names, "a/b/c" keeps only "c".
    if (!useFolderNames && kept.size() > 1) {
        kept.erase(kept.begin(), kept.end() - 1);
    }
    std::string path;
    for (const std::string_view part : kept) {
        if (!path.empty()) {
            path += '/';
        }
        path += part;
    }
    // Done after joining, so only blanks inside names change.
    if (spaceToUnderscore) {
        std::replace(path.begin(), path.end(), ' ', '_');
    }
    return {path, {}};
}

// depth counts the folders between the target folder and the link's own folder; each ".." that
// comes before any name climbs one of them.
bool LinkStaysInside(std::string_view linkPath, std::string_view target) {
    if (target.empty() || target[0] == '/' || target.find('\0') != std::string_view::npos) {
        return false;
    }
    std::size_t depth = 0;
    for (const std::string_view part : Split(linkPath, "/")) {
        depth += part.empty() ? 0 : 1;
    }
    // Example: "a/b/l" has three parts, so depth is 2. "../../x" stays inside and "../../../x"
    // does not. An empty link path gives depth 0.
    depth = depth > 0 ? depth - 1 : 0;  // the link's own folder
    bool descending = false;
    for (const std::string_view part : Split(target, "/")) {
        if (part.empty() || part == ".") {
            continue;
        }
        if (part == "..") {
            // ".." after a name could climb through another link; refuse it.
            if (descending || depth == 0) {
                return false;
            }
            --depth;
        } else {
            // Once a name has been seen, any later ".." is refused, so "x/../y" fails.
            descending = true;
        }
    }
    return true;
}

void SplitParent(const std::string& relative, std::string& parent, std::string& leaf) {
    const std::size_t slash = relative.rfind('/');
    if (slash == std::string::npos) {
        parent.clear();
        leaf = relative;
    } else {
        parent = relative.substr(0, slash);
        leaf = relative.substr(slash + 1);
    }
}

OutputTree::~OutputTree() = default;

bool OutputTree::Full() const {
    // Computed once per process, on the first call.
    static const std::size_t most = MaxOpenFolders();
    return m_open.size() >= most;
}

void OutputTree::Forget() {
    m_open.clear();
}

Status OutputTree::Open(const std::string& targetFolder) {
    m_root = targetFolder;
    const std::string folder = targetFolder.empty() ? "." : targetFolder;
    std::error_code ec;
    // create_directories is true only when it made the folder. The root then counts as created, so
    // its subfolders are made without looking first. An error here is left for the open below to
    // report.
    if (std::filesystem::create_directories(folder, ec)) {
        m_created.insert("");
    }
    // The target itself is opened following links; only the folders below it are opened with
    // O_NOFOLLOW.
    m_rootFd.Reset(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!m_rootFd.Valid()) {
        return {UZP_BAD_CALL, "cannot open target folder " + folder + ": " + std::strerror(errno)};
    }
    return {};
}

std::string OutputTree::Shown(std::string_view relative) const {
    return paths::Join(m_root, relative);
}

// Resolves from the root down by recursing on the parent. Each opened folder is cached under its
// relative path, so a later lookup of it, or of anything below it, starts there. The fd belongs to
// the tree.
OutputTree::Handle OutputTree::Folder(const std::string& relative, bool create) {
    if (relative.empty()) {
        return {m_rootFd.Get(), {}};
    }
    if (const auto it = m_open.find(relative); it != m_open.end()) {
        return {it->second.Get(), {}};
    }
    std::string parent;
    std::string leaf;
    SplitParent(relative, parent, leaf);
    // A failed parent's status is passed up unchanged, and nothing below it is tried.
    Handle parentHandle = Folder(parent, create);  // not const: returned by move
    if (!parentHandle.status.Ok()) {
        return parentHandle;
    }
    const int parentFd = parentHandle.fd;
    const int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    int fd = -1;
    // Inside a folder this run created, a new folder is created straight away
    // (what is there already was made by the run and is open); elsewhere the
    // folder is looked for first. Either way it is opened without following
    // a link, so a link of that name is refused.
    if (create && m_created.count(parent) != 0 && ::mkdirat(parentFd, leaf.c_str(), 0777) == 0) {
        m_created.insert(relative);
    }
    // Whether the mkdirat above succeeded or found the name taken, the folder is opened here,
    // never through a link.
    fd = ::openat(parentFd, leaf.c_str(), flags);
    // Only a missing name leads to creating the folder. EEXIST is tolerated because the name may
    // have appeared between the open and the mkdirat; the open is then tried again.
    if (fd < 0 && errno == ENOENT && create) {
        if (::mkdirat(parentFd, leaf.c_str(), 0777) == 0) {
            m_created.insert(relative);
        } else if (errno != EEXIST) {
            return {-1,
                    {UZP_ENTRY_ERROR,
                     "cannot create folder " + Shown(relative) + ": " + std::strerror(errno)}};
        }
        fd = ::openat(parentFd, leaf.c_str(), flags);
    }
    // O_NOFOLLOW gives ELOOP for a link and O_DIRECTORY gives ENOTDIR for a file; both are
    // reported as not being a real folder.
    if (fd < 0) {
        return {-1,
                {UZP_ENTRY_ERROR,
                 (errno == ELOOP || errno == ENOTDIR)
                     ? Shown(relative) + " is a link or a file, not a folder"
                     : "cannot open folder " + Shown(relative) + ": " + std::strerror(errno)}};
    }
    // From here the map owns the fd, and Full and Forget keep the number held in check.
    m_open.emplace(relative, UniqueFd(fd));
    return {fd, {}};
}

}  // namespace vellumar::unzip
