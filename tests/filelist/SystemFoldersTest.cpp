/*
 * Tests the system-folder rule at three levels. IsSystemFolder is tried on hand-built FolderFacts
 * with a fixed Places value. PseudoDevices and UserTrashFolder are tried on given mount text and
 * folder values. SystemFolderTest is tried on real folders of the running machine. The real-folder
 * test stats each path and passes the stat result along with it. It creates a trash folder at the
 * top of /dev/shm only when that is a separate, writable mount.
 */
#include "files/SystemFolders.h"

#include <gtest/gtest.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace vellumar::systemfolders {
namespace {

TEST(SystemFolders, TheRuleTakesTrashAndPseudoFileSystems) {
    // The user's trash is the folder whose pair is {8, 100}, so a "Trash" entry counts only with
    // exactly that pair, as the {8, 101} case shows.
    const Places places{{{8, 100}}};
    struct Case {
        FolderFacts facts;
        bool system;
    };
    // Fields in order are: name, pair, file system type, whether the mount table names a pseudo
    // device, and whether the folder is at the top of a mount. A ".Trash" or ".Trash-" plus digits
    // counts only at a mount top; ".Trash-abc" and a bare ".Trash-" never count.
    const std::vector<Case> cases = {
        {{"books", {8, 1}, 0xEF53, false, false}, false},
        {{"proc", {4, 1}, PROC_SUPER_MAGIC, false, false}, true},
        {{"kernel", {20, 1}, SYSFS_MAGIC, false, false}, true},
        {{"unified", {30, 1}, CGROUP2_SUPER_MAGIC, false, false}, true},
        // statfs gives f_type sign-extended on some systems.
        {{"auto", {31, 1}, long(std::int32_t(0xcafe4a11)), false, false}, true},
        {{"dev", {5, 1}, TMPFS_MAGIC, true, false}, true},     // devtmpfs, by the mount table
        {{"shm", {27, 1}, TMPFS_MAGIC, false, false}, false},  // an ordinary tmpfs
        {{"Trash", {8, 100}, 0xEF53, false, false}, true},     // the user's trash
        {{"Trash", {8, 101}, 0xEF53, false, false}, false},
        {{".Trash-1000", {9, 2}, 0xEF53, false, true}, true},  // at the top of a mount
        {{".Trash", {9, 3}, 0xEF53, false, true}, true},
        {{".Trash-1000", {9, 2}, 0xEF53, false, false}, false},  // anywhere else
        {{".Trash-abc", {9, 4}, 0xEF53, false, true}, false},
        {{".Trash-", {9, 5}, 0xEF53, false, true}, false},
    };
    for (const Case& c : cases) {
        // Names repeat across cases ("Trash", ".Trash-1000"), so the trace adds the type to tell a
        // failing case apart.
        SCOPED_TRACE(std::string(c.facts.name) + " " + std::to_string(c.facts.fileSystemType));
        EXPECT_EQ(IsSystemFolder(c.facts, places), c.system);
    }
}

TEST(SystemFolders, MountTableAndTrashPlaceAreReadAsTheDesktopWrites) {
    // The third field is major:minor and the type follows " - ". So proc, devtmpfs and autofs give
    // 0:21, 0:5 and 0:40, while tmpfs and ext4 give nothing. The "\040" escape in a mount point
    // does not disturb the split, and the line without " - " adds nothing.
    const std::string mountinfo =
        "22 1 0:21 / /proc rw,nosuid shared:12 - proc proc rw\n"
        "23 1 0:5 / /dev rw,nosuid shared:2 - devtmpfs udev rw,size=8000k\n"
        "24 23 0:25 / /dev/shm rw shared:3 - tmpfs tmpfs rw\n"
        "25 1 259:2 / / rw,relatime shared:1 - ext4 /dev/nvme0n1p2 rw\n"
        "26 1 0:40 / /mnt/a\\040b rw master:4 - autofs systemd-1 rw\n"
        "broken line\n";
    EXPECT_EQ(PseudoDevices(mountinfo),
              (std::set<dev_t>{makedev(0, 21), makedev(0, 5), makedev(0, 40)}));

    // A null or relative data folder falls back to the home folder plus ".local/share/Trash". An
    // absolute one gets "Trash" added without doubling its separator, and with neither the answer
    // is empty.
    EXPECT_EQ(UserTrashFolder(nullptr, "/home/ann"), "/home/ann/.local/share/Trash");
    EXPECT_EQ(UserTrashFolder("/data/ann/", "/home/ann"), "/data/ann/Trash");
    EXPECT_EQ(UserTrashFolder("relative", "/home/ann"), "/home/ann/.local/share/Trash");
    EXPECT_EQ(UserTrashFolder("", nullptr), "");
}

// The real file systems of this machine, where they are what the test needs.
TEST(SystemFolders, RealFoldersAreRecognised) {
    SystemFolderTest test;
    // Each folder is stat'ed here and the stat result goes in with the path, so a failed stat
    // shows as its own failure.
    const auto check = [&](const std::string& folder) {
        struct stat st {};
        EXPECT_EQ(::stat(folder.c_str(), &st), 0) << folder;
        return test.IsSystemFolder(folder, st);
    };
    EXPECT_TRUE(check("/proc/"));
    EXPECT_TRUE(check("/sys"));
    // The temporary folder is ordinary and must not count.
    EXPECT_FALSE(check(std::filesystem::temp_directory_path().string()));
    std::ifstream in("/proc/self/mountinfo");
    const std::string mounts{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // /dev is checked only where the mount table shows it as devtmpfs; as an ordinary tmpfs it
    // would not count.
    if (mounts.find(" /dev rw") != std::string::npos &&
        mounts.find(" - devtmpfs ") != std::string::npos) {
        EXPECT_TRUE(check("/dev"));
    }
    // A trash folder at the top of a mount that a test may write to.
    struct stat shm {};
    struct stat dev {};
    // A trash folder sits at a mount top only if /dev/shm has a device of its own, not /dev's, and
    // the test can write there.
    if (::stat("/dev/shm", &shm) != 0 || ::stat("/dev", &dev) != 0 || shm.st_dev == dev.st_dev ||
        ::access("/dev/shm", W_OK) != 0) {
        GTEST_SKIP() << "no writable mount top to put a trash folder on";
    }
    EXPECT_FALSE(check("/dev/shm"));
    const std::string trash = "/dev/shm/.Trash-" + std::to_string(::getuid());
    const std::string below = "/dev/shm/vellumar-test-" + std::to_string(::getpid());
    std::filesystem::create_directories(below + "/.Trash-" + std::to_string(::getuid()));
    // create_directory returns false for a folder already there, so a trash folder that existed
    // before the test is left in place at the end.
    const bool existed = !std::filesystem::create_directory(trash);
    EXPECT_TRUE(check(trash));
    // The same name one level below the mount top is not a system folder.
    EXPECT_FALSE(check(below + "/.Trash-" + std::to_string(::getuid())));
    std::filesystem::remove_all(below);
    if (!existed) {
        std::filesystem::remove(trash);
    }
}

}  // namespace
}  // namespace vellumar::systemfolders
