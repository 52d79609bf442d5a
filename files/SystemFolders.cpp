/*
 * Decides whether a folder belongs to the system rather than to the user. A folder qualifies when
 * it is on a pseudo file system (found by statfs type, or for tmpfs-looking mounts by the mount
 * table's type name), is the user's trash folder, or is a trash-named folder directly under a
 * mount top. SystemFolderTest gathers the FolderFacts for one folder and passes them, with the
 * Places found at construction, to the plain IsSystemFolder. The mount table is read once, on the
 * first tmpfs folder, and cached in the object.
 */
#include "files/SystemFolders.h"

#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

#include "files/Paths.h"

namespace vellumar::systemfolders {

namespace {

// The kernel headers of this system do not name these.
constexpr long kConfigFsMagic = 0x62656570;
constexpr long kFuseCtlMagic = 0x65735543;
constexpr long kMqueueMagic = 0x19800202;
constexpr long kBinfmtMagic = 0x42494e4d;

// Each entry is masked to 32 bits before comparing, so sign-extended f_type values still match.
constexpr std::array<long, 16> kPseudoTypes = {
    PROC_SUPER_MAGIC,      SYSFS_MAGIC,        CGROUP_SUPER_MAGIC, CGROUP2_SUPER_MAGIC,
    DEBUGFS_MAGIC,         TRACEFS_MAGIC,      SECURITYFS_MAGIC,   PSTOREFS_MAGIC,
    long(BPF_FS_MAGIC),    kConfigFsMagic,     kFuseCtlMagic,      kMqueueMagic,
    long(HUGETLBFS_MAGIC), AUTOFS_SUPER_MAGIC, DEVPTS_SUPER_MAGIC, kBinfmtMagic,
};

// Type names as the mount table writes them; devtmpfs is listed only here, because statfs reports
// it as tmpfs.
constexpr std::array<std::string_view, 17> kPseudoNames = {
    "proc",    "sysfs",      "devtmpfs", "cgroup", "cgroup2",     "debugfs",
    "tracefs", "securityfs", "pstore",   "bpf",    "configfs",    "fusectl",
    "mqueue",  "hugetlbfs",  "autofs",   "devpts", "binfmt_misc",
};

// Device plus inode lets the same folder reached by another path compare equal; a missing path
// gives no identity.
std::optional<Identity> IdentityOf(const std::string& path) {
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0) {
        return std::nullopt;
    }
    return Identity{st.st_dev, st.st_ino};
}

// Whether `folder` is the top folder of a mount: its parent lies on another
// device, or it is its own parent (the root).
bool IsMountTop(const std::string& folder) {
    struct stat self {};
    struct stat parent {};
    if (::stat(folder.c_str(), &self) != 0 || ::stat((folder + "/..").c_str(), &parent) != 0) {
        return false;
    }
    // For example, ".." of "/" is "/" itself, so the inodes match; a mount at "/mnt/usb" has its
    // parent on another device.
    return self.st_dev != parent.st_dev || self.st_ino == parent.st_ino;
}

}  // namespace

bool IsPseudoFileSystemType(long type) {
    // statfs gives f_type as a signed word; the magic numbers are 32 bits.
    const long masked = type & 0xFFFFFFFFL;
    return std::any_of(kPseudoTypes.begin(), kPseudoTypes.end(),
                       [&](long magic) { return (magic & 0xFFFFFFFFL) == masked; });
}

bool IsPseudoFileSystemName(std::string_view type) {
    return std::find(kPseudoNames.begin(), kPseudoNames.end(), type) != kPseudoNames.end();
}

bool IsTrashName(std::string_view name) {
    if (name == ".Trash") {
        return true;
    }
    constexpr std::string_view kPrefix = ".Trash-";
    // ".Trash-" alone is refused, and the suffix must be all digits: ".Trash-1000" matches, but
    // ".Trash-x" does not.
    if (!name.starts_with(kPrefix) || name.size() == kPrefix.size()) {
        return false;
    }
    return std::all_of(name.begin() + kPrefix.size(), name.end(),
                       [](char c) { return c >= '0' && c <= '9'; });
}

bool IsSystemFolder(const FolderFacts& folder, const Places& places) {
    // pseudoMount carries the mount table's verdict for devtmpfs, which the statfs type alone
    // cannot give.
    if (IsPseudoFileSystemType(folder.fileSystemType) || folder.pseudoMount) {
        return true;
    }
    if (std::find(places.trash.begin(), places.trash.end(), folder.identity) !=
        places.trash.end()) {
        return true;
    }
    // A trash name counts only directly under a mount top, so a ".Trash" deeper in a tree is an
    // ordinary folder.
    return folder.parentIsMountTop && IsTrashName(folder.name);
}

std::set<dev_t> PseudoDevices(std::string_view mountinfo) {
    // A line: ID PARENT MAJOR:MINOR ROOT MOUNTPOINT OPTIONS [TAGS...] - TYPE SOURCE ...
    std::set<dev_t> devices;
    std::istringstream lines{std::string(mountinfo)};
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string id, parent, device;
        fields >> id >> parent >> device;
        const std::size_t colon = device.find(':');
        // The optional tags have no fixed count, so the type is taken as the first word after " -
        // " rather than by field position.
        const std::size_t dash = line.find(" - ");
        if (colon == std::string::npos || dash == std::string::npos) {
            continue;
        }
        std::istringstream tail(line.substr(dash + 3));
        std::string type;
        tail >> type;
        if (!IsPseudoFileSystemName(type)) {
            continue;
        }
        char* end = nullptr;
        // Major and minor are decimal numbers on either side of the colon; for example, "0:5"
        // gives makedev(0, 5).
        const unsigned long major = std::strtoul(device.c_str(), &end, 10);
        const unsigned long minor = std::strtoul(device.c_str() + colon + 1, &end, 10);
        devices.insert(makedev(major, minor));
    }
    return devices;
}

std::string UserTrashFolder(const char* xdgDataHome, const char* home) {
    // Only absolute values count. A relative or empty XDG_DATA_HOME falls back to HOME, and with
    // neither the result is empty, which IdentityOf rejects.
    if (xdgDataHome != nullptr && xdgDataHome[0] == '/') {
        return paths::WithoutTrailingSeparator(xdgDataHome) + "/Trash";
    }
    if (home != nullptr && home[0] == '/') {
        return paths::WithoutTrailingSeparator(home) + "/.local/share/Trash";
    }
    return {};
}

// The trash identity is taken once, so a trash folder created later is not recognised by this
// object.
SystemFolderTest::SystemFolderTest() {
    if (const auto trash =
            IdentityOf(UserTrashFolder(std::getenv("XDG_DATA_HOME"), std::getenv("HOME")))) {
        m_places.trash.push_back(*trash);
    }
}

bool SystemFolderTest::IsSystemFolder(const std::string& folder, const struct stat& st) {
    // Trailing separators are trimmed so the last component is the folder's own name; facts.name
    // views `path`, which lives until this call returns.
    const std::string path = paths::WithoutTrailingSeparator(folder);
    const std::size_t slash = path.rfind('/');
    FolderFacts facts;
    facts.name = slash == std::string::npos ? std::string_view(path)
                                            : std::string_view(path).substr(slash + 1);
    facts.identity = {st.st_dev, st.st_ino};
    struct statfs fs {};
    // When statfs fails, fileSystemType keeps the value FolderFacts starts with.
    if (::statfs(path.c_str(), &fs) == 0) {
        facts.fileSystemType = long(fs.f_type);
    }
    // devtmpfs looks like any tmpfs to statfs; only the mount table tells.
    if (facts.fileSystemType == long(TMPFS_MAGIC)) {
        // Read on the first tmpfs folder only; later calls reuse the cached set.
        if (!m_pseudoDevices) {
            std::ifstream in("/proc/self/mountinfo");
            const std::string text{std::istreambuf_iterator<char>(in),
                                   std::istreambuf_iterator<char>()};
            m_pseudoDevices = PseudoDevices(text);
        }
        facts.pseudoMount = m_pseudoDevices->contains(st.st_dev);
    }
    if (IsTrashName(facts.name) && slash != std::string::npos) {
        // A slash at index 0 means the parent is the root, so "/.Trash" checks "/". A name without
        // a slash is not checked and keeps parentIsMountTop as FolderFacts starts it.
        facts.parentIsMountTop = IsMountTop(slash == 0 ? "/" : path.substr(0, slash));
    }
    return systemfolders::IsSystemFolder(facts, m_places);
}

}  // namespace vellumar::systemfolders
