/*
 * Tests how the program picks a temporary folder to unpack its converter into, and how each run
 * gets and later loses a folder of its own. TempFolder::Path chooses a candidate from the
 * environment. TempFolder::ChooseBase then either uses that folder directly, makes a private
 * per-user folder below it, or falls back to a fresh sibling folder, to /tmp or to the cache
 * folder, recording each refusal in notes. RunFolder makes one folder per run below a base, and
 * RemoveAbandonedRuns deletes the folders of runs that have ended. Helpers fork child processes
 * that hold a RunFolder and exit without clean-up, so that abandoned folders can be produced on
 * demand.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/RuntimeError.h"
#include "convert/RunFolder.h"
#include "convert/TempFolder.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"
#include "tests/support/TmpfsMount.h"

namespace vellumar {
namespace {

using test::ScopedEnv;
using test::TempDir;

// Expected name of the per-user private folder: "vellumar-" followed by the effective user id.
std::string Private(const std::string& temp) {
    return temp + "/vellumar-" + std::to_string(::geteuid());
}

// Returns the RuntimeError's number, or 0 when the call returns normally; other exceptions pass
// through.
int ErrorNumberOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const RuntimeError& e) {
        return e.Number();
    }
    return 0;
}

// Trailing slashes are dropped ("/a/t//" gives "/a/t"). An unset, empty or relative TEMP falls
// through to TMPDIR, with both unset it is /tmp, and "/" stays "/".
TEST(TempFolderPath, FollowsTempThenTmpdirThenTmp) {
    struct Case {
        std::optional<std::string> temp, tmpdir;
        std::string expected;
    } cases[] = {
        {"/a b/t", "/x", "/a b/t"}, {"/a/t//", "/x", "/a/t"},
        {std::nullopt, "/x", "/x"}, {"", "/x", "/x"},
        {"relative/t", "/x", "/x"}, {std::nullopt, std::nullopt, "/tmp"},
        {"/", std::nullopt, "/"},
    };
    for (const Case& c : cases) {
        // Both variables are set inside the loop body, so each case runs with only its own values.
        ScopedEnv temp("TEMP", c.temp);
        ScopedEnv tmpdir("TMPDIR", c.tmpdir);
        EXPECT_EQ(TempFolder::Path(), c.expected) << c.temp.value_or("(unset)");
    }
}

// lstat reports a symbolic link itself, not its target; 0 on failure fails both the S_ISDIR and
// the 0700 checks.
mode_t ModeOf(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode : 0;
}

// Notes are whole sentences, so a substring match is enough.
bool Contains(const std::vector<std::string>& notes, const std::string& part) {
    for (const std::string& note : notes) {
        if (note.find(part) != std::string::npos) {
            return true;
        }
    }
    return false;
}

// A run in a process of its own, which ends without any clean-up, as after
// kill -9, when told to.
class RunElsewhere {
  public:
    // The ready pipe tells the parent that the child has made its RunFolder. The child then blocks
    // reading m_release until the parent closes the write end and it reads end of file. The child
    // closes its own copy of that write end first; otherwise it would never see end of file. _exit
    // skips destructors, so the RunFolder is left behind as after kill -9.
    explicit RunElsewhere(const TempFolder::Base& base) {
        int ready[2];
        EXPECT_EQ(::pipe(ready), 0);
        EXPECT_EQ(::pipe(m_release), 0);
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(m_release[1]);
            RunFolder run(base);
            char c = 1;
            (void)!::write(ready[1], &c, 1);
            (void)!::read(m_release[0], &c, 1);
            ::_exit(0);
        }
        char c = 0;
        ::close(ready[1]);
        // Blocks until the child has written one byte, so the run folder exists when the
        // constructor returns.
        EXPECT_EQ(::read(ready[0], &c, 1), 1);
        ::close(ready[0]);
        ::close(m_release[0]);
    }
    ~RunElsewhere() { Kill(); }

    // Closing the write end releases the child, and waitpid reaps it so its pid is gone. Setting
    // m_pid to -1 makes later calls and the destructor do nothing.
    void Kill() {
        if (m_pid > 0) {
            ::close(m_release[1]);
            ::waitpid(m_pid, nullptr, 0);
            m_pid = -1;
        }
    }

  private:
    pid_t m_pid = -1;
    int m_release[2] = {-1, -1};
};

// A 0700 folder of ours is used as is, with ours false. A sticky 01777 folder gets a private 0700
// subfolder, which a second call accepts. A missing folder raises kPathNotFound.
TEST(TempFolderBase, SafeTemporaryFoldersAreUsedDirectlyOrThroughAPrivateFolder) {
    TempDir dir;  // mode 0700, below the sticky /tmp
    const std::string cache = dir / "cache";

    TempFolder::Base own = TempFolder::ChooseBase(dir.Path(), cache);
    EXPECT_EQ(own.folder, dir.Path());
    EXPECT_FALSE(own.ours);
    EXPECT_TRUE(own.notes.empty());

    const std::string shared = dir.MakeDir("shared tmp");
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    // With umask 0, a folder made with a wide mode would keep it; the private folder must still
    // come out 0700.
    const mode_t oldMask = ::umask(0);  // even a lax umask must not widen it
    TempFolder::Base sticky = TempFolder::ChooseBase(shared, cache);
    ::umask(oldMask);
    EXPECT_EQ(sticky.folder, Private(shared));
    EXPECT_TRUE(sticky.ours);
    EXPECT_TRUE(sticky.notes.empty());
    EXPECT_TRUE(S_ISDIR(ModeOf(Private(shared))));
    EXPECT_EQ(ModeOf(Private(shared)) & 07777, 0700u);
    // The second run finds and accepts it.
    EXPECT_EQ(TempFolder::ChooseBase(shared, cache).folder, Private(shared));

    EXPECT_EQ(ErrorNumberOf([&] { TempFolder::ChooseBase(dir / "gone", cache); }),
              err::kPathNotFound);
}

// Folders someone else could change are refused with a reason; the run then
// works in a private folder of its own elsewhere.
TEST(TempFolderBase, FoldersOthersControlAreRefusedAndSaidSo) {
    // Only root can hand folders to another user.
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to make folders that belong to another user";
    }
    TempDir dir;
    const std::string cache = dir / "cache";
    const std::string shared = dir.MakeDir("shared");
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);

    // Another user made our private folder's name first, as a folder or as a
    // link to one of theirs.
    const std::string taken = dir.MakeDir("shared/vellumar-" + std::to_string(::geteuid()));
    ASSERT_EQ(::chmod(taken.c_str(), 0700), 0);
    test::GiveToUnprivileged(taken);
    TempFolder::Base fresh = TempFolder::ChooseBase(shared, cache);
    EXPECT_EQ(fresh.folder.rfind(taken + "-", 0), 0u) << fresh.folder;
    EXPECT_EQ(ModeOf(fresh.folder) & 07777, 0700u);
    EXPECT_TRUE(Contains(fresh.notes, taken + " is not used: it belongs to another user"));
    EXPECT_TRUE(Contains(fresh.notes, "unpacked below " + fresh.folder));
    // A fresh folder that a killed run left behind is cleaned up by the next
    // run that needs one.
    RunElsewhere(fresh).Kill();
    const TempFolder::Base next = TempFolder::ChooseBase(shared, cache);
    EXPECT_FALSE(std::filesystem::exists(fresh.folder));
    ::rmdir(next.folder.c_str());
    ASSERT_EQ(::rmdir(taken.c_str()), 0);
    const std::string theirs = dir.MakeDir("theirs");
    ASSERT_EQ(::chmod(theirs.c_str(), 0700), 0);
    test::GiveToUnprivileged(theirs);
    // The same name now as a symbolic link to another user's folder, which must be refused for
    // being a link.
    ASSERT_EQ(::symlink(theirs.c_str(), taken.c_str()), 0);
    TempFolder::Base beside = TempFolder::ChooseBase(shared, cache);
    EXPECT_TRUE(Contains(beside.notes, taken + " is not used: it is a symbolic link"));
    EXPECT_EQ(beside.folder.rfind(taken + "-", 0), 0u);
    ::rmdir(beside.folder.c_str());

    // Temporary folders that another user owns, or may change, or that lie
    // below a folder of another user's.
    const std::string foreign = dir.MakeDir("foreign");
    ASSERT_EQ(::chmod(foreign.c_str(), 0700), 0);
    test::GiveToUnprivileged(foreign);
    const std::string open = dir.MakeDir("open");
    ASSERT_EQ(::chmod(open.c_str(), 0777), 0);
    // below is root's and 0700, but its parent home belongs to another user, so the refusal must
    // name the parent.
    const std::string below = dir.MakeDir("home/tmp");
    ASSERT_EQ(::chmod(below.c_str(), 0700), 0);
    test::GiveToUnprivileged(dir / "home");
    ASSERT_EQ(::chown(below.c_str(), 0, 0), 0);
    struct Case {
        std::string temp;
        std::string reason;
    } cases[] = {
        {foreign, "it belongs to another user"},
        {open, "it may be changed by other users"},
        {below, dir / "home" + ", a folder above it, belongs to another user"},
    };
    for (const Case& c : cases) {
        const TempFolder::Base base = TempFolder::ChooseBase(c.temp, cache);
        EXPECT_TRUE(Contains(base.notes,
                             "The temporary folder " + c.temp + " is not used: " + c.reason + "."))
            << c.temp;
        // The folder chosen must not lie below the refused one and must equal what /tmp gives.
        EXPECT_EQ(base.folder.rfind(c.temp, 0), std::string::npos) << base.folder;
        EXPECT_EQ(base.folder, TempFolder::ChooseBase("/tmp", cache).folder);
        EXPECT_TRUE(base.ours);
        ::rmdir(base.folder.c_str());  // only when no other run uses it
    }
}

// A noexec tmpfs stands for a TEMP that cannot run the unpacked converter; the test is skipped
// where mounting fails. The cache folder's vellumar subfolder is used instead, with mode 0700 and
// a note saying so.
TEST(TempFolderBase, NoexecTemporaryFolderIsReplacedByTheCacheFolder) {
    TempDir dir;
    const std::string temp = dir.MakeDir("noexec");
    test::TmpfsMount mount(temp, "size=1m,noexec,mode=700");
    if (!mount.Mounted()) {
        GTEST_SKIP() << mount.Error();
    }
    EXPECT_FALSE(TempFolder::AllowsPrograms(temp));
    EXPECT_TRUE(TempFolder::AllowsPrograms(dir.Path()));
    const std::string cache = dir / "cache";
    const TempFolder::Base base = TempFolder::ChooseBase(temp, cache);
    EXPECT_EQ(base.folder, cache + "/vellumar");
    EXPECT_EQ(ModeOf(base.folder) & 07777, 0700u);
    EXPECT_TRUE(Contains(base.notes, temp + " does not allow running programs"));
    EXPECT_TRUE(Contains(base.notes, "unpacked below " + cache + "/vellumar instead."));
}

// Counts direct entries only, not the contents of subfolders.
std::size_t EntryCount(const std::string& folder) {
    return std::size_t(std::distance(std::filesystem::directory_iterator(folder),
                                     std::filesystem::directory_iterator{}));
}

// Entry counts: first, second, living and killed make 4. third replaces the killed run's folder,
// still 4. Once living is killed, RemoveAbandonedRuns removes 1, leaving 3. Destroying second and
// first leaves only third, 1.
TEST(RunFolder, EachRunHasItsOwnFolderAndRemovesOnlyAbandonedOnes) {
    TempDir dir;
    const TempFolder::Base base{dir.Path(), false, {}};
    auto first = std::make_unique<RunFolder>(base);
    auto second = std::make_unique<RunFolder>(base);
    EXPECT_NE(first->Path(), second->Path());
    EXPECT_EQ(ModeOf(first->Path()) & 07777, 0700u);
    // The path is made relative to dir, which WriteFile expects, by dropping dir's path and the
    // slash after it.
    dir.WriteFile(first->Path().substr(dir.Path().size() + 1) + "/calibre/ebook-convert");

    RunElsewhere living(base);
    RunElsewhere killed(base);
    killed.Kill();
    ASSERT_EQ(EntryCount(dir.Path()), 4u);

    // Only the killed run's folder goes, when a new run starts.
    RunFolder third(base);
    EXPECT_EQ(EntryCount(dir.Path()), 4u);
    EXPECT_TRUE(std::filesystem::exists(first->Path() + "/calibre/ebook-convert"));
    EXPECT_TRUE(std::filesystem::exists(second->Path()));

    living.Kill();
    EXPECT_EQ(RemoveAbandonedRuns(dir.Path()), 1);
    EXPECT_EQ(EntryCount(dir.Path()), 3u);

    const std::string secondPath = second->Path();
    second.reset();
    EXPECT_FALSE(std::filesystem::exists(secondPath));
    EXPECT_TRUE(std::filesystem::exists(first->Path()));
    first.reset();
    EXPECT_EQ(EntryCount(dir.Path()), 1u);
}

// A converter that outlives its run (the window was closed, or the command
// line killed) still holds the run's folder: it is not removed under it.
TEST(RunFolder, AConverterThatOutlivesItsRunKeepsTheFolder) {
    // The run process makes a RunFolder, forks a converter that sleeps 30 s, sends its pid and
    // exits without clean-up. The folder must stay while the converter lives and be removed once
    // it is gone.
    TempDir dir;
    const TempFolder::Base base{dir.Path(), false, {}};
    int pidPipe[2];
    ASSERT_EQ(::pipe(pidPipe), 0);
    const pid_t run = ::fork();
    ASSERT_GE(run, 0);
    if (run == 0) {
        RunFolder folder(base);
        const pid_t converter = ::fork();
        // The converter closes both pipe ends so that only the run process writes the pid.
        if (converter == 0) {
            ::close(pidPipe[0]);
            ::close(pidPipe[1]);
            ::execl("/bin/sleep", "sleep", "30", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        (void)!::write(pidPipe[1], &converter, sizeof converter);
        ::_exit(0);  // killed before its clean-up
    }
    ::close(pidPipe[1]);
    pid_t converter = -1;
    ASSERT_EQ(::read(pidPipe[0], &converter, sizeof converter), ssize_t(sizeof converter));
    ::close(pidPipe[0]);
    ::waitpid(run, nullptr, 0);

    EXPECT_EQ(RemoveAbandonedRuns(dir.Path()), 0);
    EXPECT_EQ(EntryCount(dir.Path()), 1u);
    ::kill(converter, SIGKILL);
    // The converter is not our child; wait until it is gone.
    for (int i = 0; i < 500 && ::kill(converter, 0) == 0; ++i) {
        ::usleep(10000);
    }
    // The polling loop above allows up to 500 tries at 10 ms, about 5 s. The converter's parent
    // has already exited, so this process cannot waitpid on it.
    EXPECT_EQ(RemoveAbandonedRuns(dir.Path()), 1);
    EXPECT_EQ(EntryCount(dir.Path()), 0u);
}

}  // namespace
}  // namespace vellumar
