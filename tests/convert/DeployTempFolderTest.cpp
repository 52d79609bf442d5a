#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <string>

#include "base/RuntimeError.h"
#include "convert/TempFolder.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"

namespace vellumar {
namespace {

using test::ScopedEnv;
using test::TempDir;

std::string Private(const std::string& temp) {
    return temp + "/vellumar-" + std::to_string(::geteuid());
}

int ErrorNumberOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const RuntimeError& e) {
        return e.Number();
    }
    return 0;
}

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
        ScopedEnv temp("TEMP", c.temp);
        ScopedEnv tmpdir("TMPDIR", c.tmpdir);
        EXPECT_EQ(TempFolder::Path(), c.expected) << c.temp.value_or("(unset)");
    }
}

TEST(TempFolderHome, PrivateTempIsUsedAsItIs) {
    TempDir dir;  // mode 0700
    ScopedEnv temp("TEMP", dir.Path());
    EXPECT_EQ(TempFolder::ConverterHome(), dir.Path());
    EXPECT_EQ(TempFolder::ArchiveCopy(TempFolder::ConverterHome()), dir.Path() + "/calibre.zip");
    EXPECT_EQ(TempFolder::ConverterProgram(TempFolder::ConverterHome()),
              dir.Path() + "/calibre/ebook-convert");
    EXPECT_NE(::access(Private(dir.Path()).c_str(), F_OK), 0);
}

TEST(TempFolderHome, SharedTempGetsAPrivateFolderOfMode0700) {
    TempDir dir;
    const std::string shared = dir.MakeDir("shared tmp");
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    ScopedEnv temp("TEMP", shared);
    const mode_t oldMask = ::umask(0);  // even a lax umask must not widen it
    EXPECT_EQ(TempFolder::ConverterHome(), Private(shared));
    ::umask(oldMask);
    struct stat st {};
    ASSERT_EQ(::lstat(Private(shared).c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    EXPECT_EQ(TempFolder::ConverterFolder(TempFolder::ConverterHome()),
              Private(shared) + "/calibre");
    // The second call finds and accepts it.
    EXPECT_EQ(TempFolder::ConverterHome(), Private(shared));
}

TEST(TempFolderHome, RefusesAPrivateFolderThatIsNotPrivate) {
    TempDir dir;
    const std::string shared = dir.MakeDir("shared");
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    ScopedEnv temp("TEMP", shared);

    dir.MakeDir("shared/vellumar-" + std::to_string(::geteuid()));
    ASSERT_EQ(::chmod(Private(shared).c_str(), 0755), 0);
    EXPECT_EQ(ErrorNumberOf([] { TempFolder::ConverterHome(); }), err::kPermissionDenied);

    ASSERT_EQ(::chmod(Private(shared).c_str(), 0700), 0);
    test::GiveToUnprivileged(Private(shared));
    if (::geteuid() == 0) {
        EXPECT_EQ(ErrorNumberOf([] { TempFolder::ArchiveCopy(TempFolder::ConverterHome()); }),
                  err::kPermissionDenied);
    }

    ASSERT_EQ(::rmdir(Private(shared).c_str()), 0);
    const std::string elsewhere = dir.MakeDir("elsewhere");
    ASSERT_EQ(::chmod(elsewhere.c_str(), 0700), 0);
    ASSERT_EQ(::symlink(elsewhere.c_str(), Private(shared).c_str()), 0);
    EXPECT_EQ(ErrorNumberOf([] { TempFolder::ConverterFolder(TempFolder::ConverterHome()); }),
              err::kPermissionDenied);
}

TEST(TempFolderHome, MissingTempIsPathNotFound) {
    TempDir dir;
    ScopedEnv temp("TEMP", dir / "gone");
    EXPECT_EQ(ErrorNumberOf([] { TempFolder::ConverterHome(); }), err::kPathNotFound);
}

TEST(TempFolderEntries, LinksAndForeignEntriesAreRefused) {
    TempDir dir;
    ScopedEnv temp("TEMP", dir.Path());
    const std::string target = dir.WriteFile("target.zip", "PK");

    // Own entries pass.
    dir.WriteFile("calibre.zip", "PK");
    dir.MakeDir("calibre");
    EXPECT_EQ(ErrorNumberOf([] { TempFolder::ArchiveCopy(TempFolder::ConverterHome()); }), 0);
    EXPECT_EQ(ErrorNumberOf([] { TempFolder::ConverterProgram(TempFolder::ConverterHome()); }), 0);
    ASSERT_EQ(::unlink((dir / "calibre.zip").c_str()), 0);
    ASSERT_EQ(::rmdir((dir / "calibre").c_str()), 0);

    // A link, also a dangling one, is never used.
    ASSERT_EQ(::symlink(target.c_str(), (dir / "calibre.zip").c_str()), 0);
    ASSERT_EQ(::symlink((dir / "nowhere").c_str(), (dir / "calibre").c_str()), 0);
    EXPECT_EQ(ErrorNumberOf([] { TempFolder::ArchiveCopy(TempFolder::ConverterHome()); }),
              err::kPermissionDenied);
    EXPECT_EQ(ErrorNumberOf([] { TempFolder::ConverterProgram(TempFolder::ConverterHome()); }),
              err::kPermissionDenied);
    ASSERT_EQ(::unlink((dir / "calibre.zip").c_str()), 0);
    ASSERT_EQ(::unlink((dir / "calibre").c_str()), 0);

    if (::geteuid() == 0) {
        dir.WriteFile("calibre.zip", "PK");
        test::GiveToUnprivileged(dir / "calibre.zip");
        EXPECT_EQ(ErrorNumberOf([] { TempFolder::ArchiveCopy(TempFolder::ConverterHome()); }),
                  err::kPermissionDenied);
    }
}

}  // namespace
}  // namespace vellumar
