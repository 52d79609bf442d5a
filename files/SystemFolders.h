#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

// System folders on this platform: folders a scan for books never enters.
// The desktop's trash (deleted books must not come back into the list) and
// the kernel's pseudo file systems (/proc, /sys, /dev and the like, endless
// or harmful to read) play the part that the system attribute plays
// elsewhere.
namespace vellumar::systemfolders {

// A folder as the file system knows it, links resolved.
struct Identity {
    dev_t device = 0;
    ino_t inode = 0;
    auto operator<=>(const Identity&) const = default;
};

// What the rule needs to know of one folder.
struct FolderFacts {
    std::string_view name;          // its own name, without separators
    Identity identity;              // of the folder itself
    long fileSystemType = 0;        // statfs f_type of its file system
    bool pseudoMount = false;       // the mount table lists its mount as a pseudo one
    bool parentIsMountTop = false;  // its parent is the top folder of a mount
};

// The trash folders of this user that are not found by their name alone.
struct Places {
    std::vector<Identity> trash;
};

// True for the statfs types of the pseudo file systems: proc, sysfs, cgroup,
// cgroup2, debugfs, tracefs, securityfs, pstore, bpf, configfs, fusectl,
// mqueue, hugetlbfs, autofs, devpts, binfmt_misc.
bool IsPseudoFileSystemType(long type);

// True for the mount table's names of the same, and of devtmpfs (which
// statfs reports as an ordinary tmpfs).
bool IsPseudoFileSystemName(std::string_view type);

// True for ".Trash" and ".Trash-UID" (digits), the names of the trash
// folders at the top of a mount.
bool IsTrashName(std::string_view name);

// The rule: a folder on a pseudo file system, one of `places`' trash
// folders, or a trash folder at the top of a mount.
bool IsSystemFolder(const FolderFacts& folder, const Places& places);

// The devices of the mounts that `mountinfo` (the text of
// /proc/self/mountinfo) lists with a pseudo file system type.
std::set<dev_t> PseudoDevices(std::string_view mountinfo);

// The user's trash folder: $XDG_DATA_HOME/Trash, or ~/.local/share/Trash
// when XDG_DATA_HOME is unset or not absolute; empty without a home.
std::string UserTrashFolder(const char* xdgDataHome, const char* home);

// The rule applied to real folders, for one walk: reads the environment and
// the user's trash when made, and the mount table once, when a folder on a
// tmpfs first needs it.
class SystemFolderTest final {
  public:
    SystemFolderTest();

    // Whether `folder` (its stat, links followed, in `st`) is a system folder.
    // Never raises; a folder that cannot be examined is not one.
    bool IsSystemFolder(const std::string& folder, const struct stat& st);

  private:
    Places m_places;
    std::optional<std::set<dev_t>> m_pseudoDevices;
};

}  // namespace vellumar::systemfolders
