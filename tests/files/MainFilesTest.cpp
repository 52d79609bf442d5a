/*
 * Tests the file routines of vellumar::Main on real temporary folders: existence checks, attribute
 * flags, KillFile, WriteBytesIfMissing and DeleteFolderTree. Cases that depend on permissions hand
 * the folder over with test::GiveToUnprivileged. They then run the routine through
 * test::RunUnprivileged and expect the code it returns to be 0. The hard-link case forks a child
 * that installs a seccomp filter before writing. A CountingPump passed to a routine records turns,
 * which are compared with the calls or entries handled.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <filesystem>
#include <vector>

#include "base/RuntimeError.h"
#include "files/Attributes.h"
#include "files/Main.h"
#include "tests/support/CountingPump.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace vellumar::Main {
namespace {

using test::TempDir;

// The size comes from the string_view, so embedded NUL bytes, as in "PK\0\x03 data", are copied
// too.
std::vector<std::byte> Bytes(std::string_view text) {
    std::vector<std::byte> bytes(text.size());
    std::memcpy(bytes.data(), text.data(), text.size());
    return bytes;
}

TEST(MainFiles, FileExistsAndIsFolderAnswerWithoutRaising) {
    TempDir dir;
    const std::string file = dir.WriteFile("a b.epub");
    EXPECT_TRUE(FileExists(file));
    EXPECT_TRUE(FileExists(dir.Path()));
    EXPECT_FALSE(FileExists(dir / "missing"));
    EXPECT_FALSE(FileExists(""));
    // A path that passes through a regular file answers false instead of raising.
    EXPECT_FALSE(FileExists(file + "/below-a-file"));
    EXPECT_TRUE(IsFolder(dir.Path()));
    EXPECT_FALSE(IsFolder(file));
    EXPECT_FALSE(IsFolder(dir / "missing"));
    EXPECT_FALSE(IsFolder(""));
}

TEST(MainFiles, AttributesFollowThePlatformStandIns) {
    TempDir dir;
    const std::string plain = dir.WriteFile("plain.epub");
    const std::string hidden = dir.WriteFile(".hidden");
    EXPECT_EQ(GetAttributes(plain), attr::kArchive);
    // The leading dot alone makes the second file hidden.
    EXPECT_EQ(GetAttributes(hidden), attr::kHidden | attr::kArchive);  // 34
    SetAttributes(hidden, attr::kReadOnly);
    // 35 is 34 with the read-only flag added. Setting kNormal then clears read-only while hidden,
    // which follows the name, stays.
    EXPECT_EQ(GetAttributes(hidden), 35u);
    SetAttributes(hidden, attr::kNormal);
    EXPECT_EQ(GetAttributes(hidden), 34u);
    EXPECT_EQ(GetAttributes(dir.Path()), attr::kDirectory);
    fs::create_symlink(dir.Path(), dir / "link");
    // A link to a folder reports both the folder flag and the reparse-point flag.
    EXPECT_EQ(GetAttributes(dir / "link"), attr::kDirectory | attr::kReparsePoint);
    // A missing path must raise; FAIL catches the case where nothing is thrown, and the error
    // number must be kFileNotFound.
    try {
        GetAttributes(dir / "missing");
        FAIL();
    } catch (const RuntimeError& e) {
        EXPECT_EQ(e.Number(), err::kFileNotFound);
    }
}

TEST(MainFiles, KillFileDeletesReadOnlyFilesAndIgnoresMissingOnes) {
    TempDir dir;
    const std::string file = dir.WriteFile("old.lit");
    ::chmod(file.c_str(), 0444);
    // Run without root so that the 0444 mode is honoured. Each KillFile call, the missing file's
    // included, turns the pump once, hence 2.
    test::GiveToUnprivileged(dir.Path());
    EXPECT_EQ(test::RunUnprivileged([&] {
                  test::CountingPump pump;
                  KillFile(file, pump);
                  KillFile(file + ".missing", pump);
                  return (pump.turns == 2 && !FileExists(file)) ? 0 : 1;
              }),
              0);
    EXPECT_FALSE(FileExists(file));
}

// A file in a read-only folder: when the folder is the user's, it is lent
// write permission for the delete and gets its mode back; when it is not,
// nothing at all is changed, the file's own mode included.
TEST(MainFiles, KillFileChangesOnlyTheModeThatStopsTheDelete) {
    // Only root can build a folder that stays someone else's while the test user works inside it.
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to make a folder that belongs to another user";
    }
    struct Case {
        bool folderIsTheUsers;
        bool deleted;
    };
    for (const Case c : {Case{true, true}, Case{false, false}}) {
        TempDir dir;
        ::chmod(dir.Path().c_str(), 0755);
        const std::string folder = dir.MakeDir("locked");
        const std::string file = dir.WriteFile("locked/old.lit");
        ::chmod(file.c_str(), 0444);
        if (c.folderIsTheUsers) {
            test::GiveToUnprivileged(folder);
        } else {
            // Here the folder stays root's, so KillFile has no mode it may lend.
            ASSERT_EQ(::chown(file.c_str(), 65534, 65534), 0);
        }
        ::chmod(folder.c_str(), 0555);
        EXPECT_EQ(test::RunUnprivileged([&] {
                      KillFile(file);
                      return FileExists(file) ? 1 : 0;
                  }),
                  c.deleted ? 0 : 1)
            << "folder is the user's: " << c.folderIsTheUsers;
        EXPECT_EQ(FileExists(file), !c.deleted);
        struct stat st {};
        ASSERT_EQ(::stat(folder.c_str(), &st), 0);
        // In both cases the folder ends with its 0555 mode; where the delete fails, the file keeps
        // 0444 too.
        EXPECT_EQ(st.st_mode & 07777, 0555u);
        if (!c.deleted) {
            ASSERT_EQ(::stat(file.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 07777, 0444u);
        }
    }
}

// Makes link() and linkat() fail in this process, as on a file system that
// has no hard links. Returns false when the filter cannot be installed.
bool ForbidHardLinks() {
    // Loads the syscall number. Each JEQ falls through to its EPERM return on a match and jumps
    // over it otherwise; anything else is allowed at the end.
    std::vector<sock_filter> program = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_linkat, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPERM),
    };
#ifdef __NR_link
    // link exists only on some architectures, so its check is added only where the number is
    // defined.
    program.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_link, 0, 1));
    program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPERM));
#endif
    program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    sock_fprog filter{static_cast<unsigned short>(program.size()), program.data()};
    // PR_SET_NO_NEW_PRIVS must be set before an unprivileged process may install a seccomp filter.
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) == 0;
}

// The copy is written on a file system without hard links, and partial copies
// of writers that died go, while one that a living writer holds stays.
TEST(MainFiles, WriteBytesIfMissingNeedsNoHardLinksAndRemovesStalePartialCopies) {
    TempDir dir;
    const std::string path = dir / "calibre.zip";
    // Partial copies are named after the target plus ".part-" and a hex suffix. The unlocked one
    // stands for a dead writer, and the flock on the held one stands for a living writer. The
    // third belongs to another target and must stay.
    const std::string stale = dir.WriteFile("calibre.zip.part-00000000deadbeef", "half");
    const std::string held = dir.WriteFile("calibre.zip.part-0000000000c0ffee", "busy");
    const std::string other = dir.WriteFile("other.zip.part-00000000deadbeef", "not ours");
    const int holder = ::open(held.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);

    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    // Child exit codes: 3 means no filter, 1 means WriteBytesIfMissing raised, 0 means it wrote.
    // _exit keeps the child from running the parent's test teardown.
    if (pid == 0) {
        if (!ForbidHardLinks()) {
            ::_exit(3);
        }
        try {
            WriteBytesIfMissing(Bytes("PK archive"), path);
        } catch (...) {
            ::_exit(1);
        }
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ::close(holder);
    ASSERT_TRUE(WIFEXITED(status));
    // An environment without seccomp is reported apart from a failed write.
    ASSERT_NE(WEXITSTATUS(status), 3) << "no seccomp filter in this environment";
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(test::ReadFile(path), "PK archive");
    EXPECT_FALSE(FileExists(stale));
    EXPECT_TRUE(FileExists(held));
    EXPECT_TRUE(FileExists(other));
}

TEST(MainFiles, WriteBytesIfMissingWritesExactlyOnceAndLeavesNoTemporaryFile) {
    TempDir dir;
    const std::string path = dir / "calibre.zip";
    test::CountingPump pump;
    // The embedded NUL must reach the file intact. The second call must leave the existing file
    // alone, and each call turns the pump once.
    WriteBytesIfMissing(Bytes(std::string("PK\0\x03 data", 9)), path, pump);
    EXPECT_EQ(test::ReadFile(path), std::string("PK\0\x03 data", 9));
    WriteBytesIfMissing(Bytes("something else entirely"), path, pump);
    EXPECT_EQ(test::ReadFile(path), std::string("PK\0\x03 data", 9));
    EXPECT_EQ(pump.turns, 2);
    // A single entry means no partial copy is left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path()), fs::directory_iterator{}), 1);
}

TEST(MainFiles, WriteBytesIfMissingRaisesWhenTheFolderDeniesWriting) {
    TempDir dir;
    const std::string locked = dir.MakeDir("locked");
    test::GiveToUnprivileged(dir.Path());
    ::chmod(locked.c_str(), 0555);
    // Return codes tell apart the right error (0), another error (2) and no error at all (1).
    EXPECT_EQ(test::RunUnprivileged([&] {
                  try {
                      WriteBytesIfMissing(Bytes("x"), locked + "/calibre.zip");
                  } catch (const RuntimeError& e) {
                      return e.Number() == err::kPermissionDenied ? 0 : 2;
                  }
                  return 1;
              }),
              0);
    // A denied write must leave no partial copy in the folder.
    EXPECT_TRUE(fs::is_empty(locked));
}

TEST(MainFiles, DeleteFolderTreeRemovesHiddenReadOnlyAndNestedEntries) {
    TempDir dir;
    const std::string tree = dir.MakeDir("calibre");
    dir.WriteFile("calibre/ebook-convert");
    dir.WriteFile("calibre/.hidden");
    ::chmod(dir.WriteFile("calibre/lib/deep/ro.py").c_str(), 0444);
    dir.MakeDir("calibre/empty/.dotdir");
    ::chmod((dir / "calibre/lib/deep").c_str(), 0555);  // a read-only folder
    ::chmod((dir / "calibre/empty").c_str(), 0500);
    test::GiveToUnprivileged(dir.Path());
    EXPECT_EQ(test::RunUnprivileged([&] {
                  DeleteFolderTree(tree);
                  return FileExists(tree) ? 1 : 0;
              }),
              0);
    EXPECT_FALSE(FileExists(tree));
    EXPECT_TRUE(IsFolder(dir.Path()));
}

// Links to a file, to a folder and to nowhere must go as links, and their targets must stay
// untouched.
TEST(MainFiles, DeleteFolderTreeNeverFollowsALinkOutOfTheTree) {
    TempDir dir;
    const std::string outsideFile = dir.WriteFile("keep/precious.txt", "keep me");
    const std::string outsideDir = dir.MakeDir("keep/folder");
    dir.WriteFile("keep/folder/inner.txt");
    const std::string tree = dir.MakeDir("calibre");
    fs::create_symlink(outsideFile, tree + "/file-link");
    fs::create_symlink(outsideDir, tree + "/dir-link");
    fs::create_symlink(tree + "/nowhere", tree + "/dangling");

    DeleteFolderTree(tree);
    // symlink_status is used so that a leftover link still counts as existing.
    EXPECT_FALSE(fs::exists(fs::symlink_status(tree)));
    EXPECT_EQ(test::ReadFile(outsideFile), "keep me");
    EXPECT_TRUE(fs::exists(outsideDir + "/inner.txt"));

    // A tree given as a link is not entered at all.
    fs::create_symlink(outsideDir, dir / "calibre-link");
    // The link itself stays as well as its target.
    DeleteFolderTree(dir / "calibre-link");
    EXPECT_TRUE(fs::exists(outsideDir + "/inner.txt"));
    EXPECT_TRUE(fs::is_symlink(dir / "calibre-link"));
}

TEST(MainFiles, DeleteFolderTreeHandlesOpenFilesLargeFoldersAndNonFolders) {
    TempDir dir;
    const std::string tree = dir.MakeDir("big");
    // 33000 is more than 32767, the largest signed 16-bit value.
    for (int i = 0; i < 33000; ++i) {  // more entries than a 16-bit counter holds
        const std::string name = tree + "/f" + std::to_string(i);
        ::close(::open(name.c_str(), O_CREAT | O_WRONLY, 0644));
    }
    const std::string held = dir.WriteFile("big/held-open.log");
    const int fd = ::open(held.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    test::CountingPump pump;
    DeleteFolderTree(tree, pump);
    ::close(fd);
    // On this platform an open file can be unlinked; its holder keeps reading it.
    EXPECT_FALSE(FileExists(tree));
    // One turn per entry at least: 33000 files plus the held-open log.
    EXPECT_GE(pump.turns, 33001);

    const std::string file = dir.WriteFile("plain.txt");
    // A plain file and a missing path are both left alone without raising.
    DeleteFolderTree(file);
    DeleteFolderTree(dir / "missing");
    EXPECT_TRUE(FileExists(file));
}

}  // namespace
}  // namespace vellumar::Main
