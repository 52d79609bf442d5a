// Hostile and damaged archives: nothing is written outside the target folder,
// and every failure is a non-zero result with a message, never a crash.
#include "tests/unzip/UnzipFixture.h"
#include "unzip/cUnzip.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

namespace vellumar {
namespace {

using test::Python;
using test::ReadFile;
using test::TempDir;
using test::TreeOf;

// Uses lstat so the path itself is examined, not a link's target; a missing path counts as not a
// link.
bool IsLink(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// Keeps the permission and special bits and drops the file type; an unreadable path gives 0, which
// no expectation here accepts.
mode_t ModeOf(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

TEST(SafetyTest, NamesThatClimbOutAreSkipped) {
    // Each name tries another way out: parent steps, an absolute path, drive letters, or backslash
    // separators. Four backslashes in the C++ source become two in the Python script, which Python
    // reads as one.
    const char* names[] = {
        "../evil.txt", "a/../../evil.txt",     "/tmp/vellumar-abs-evil.txt",  "C:/evil.txt",
        "c:evil.txt",  "..\\\\..\\\\evil.txt", "sub\\\\..\\\\..\\\\evil.txt", "./../evil.txt",
    };
    for (const char* name : names) {
        TempDir dir;
        Python(dir, std::string("write('h.zip', [entry('") + name +
                        "', b'evil'), entry('good.txt', b'good')])\n");
        // A warning rather than a failure: the hostile entry is skipped with a message containing
        // "skipping", and good.txt is still extracted.
        std::vector<std::string> messages;
        // Deep enough that two levels up is still inside `dir`, where it shows.
        EXPECT_EQ(test::Extract(dir / "h.zip", dir / "x/y/out", &messages), UZP_WARNING) << name;
        // The whole tree under dir is compared, so an escaped file anywhere inside it shows up as
        // an extra path; a/../../evil.txt resolved from x/y/out would land at x/y/evil.txt.
        EXPECT_EQ(TreeOf(dir.Path()), (std::vector<std::string>{"h.zip", "make.py", "x/", "x/y/",
                                                                "x/y/out/", "x/y/out/good.txt"}))
            << name;
        EXPECT_TRUE(std::any_of(messages.begin(), messages.end(), [](const std::string& m) {
            return m.find("skipping") != std::string::npos;
        })) << name;
    }
    EXPECT_FALSE(std::filesystem::exists("/tmp/vellumar-abs-evil.txt"));
}

// Targets resolve from the link's own folder. real/up turns ../real from out/real back into
// out/real, so it stays. sneaky's real/../../x, read from out, reaches the parent of out, so it is
// dropped, and so are escape and abs.
TEST(SafetyTest, LinksAreRestoredOnlyWhenTheyStayInside) {
    TempDir dir;
    Python(dir, R"(
link = 0o120777
write('l.zip', [entry('real/file.txt', b'data'),
                entry('inside', b'real/file.txt', mode=link),
                entry('real/up', b'../real', mode=link),
                entry('escape', b'../../outside', mode=link),
                entry('abs', b'/etc/passwd', mode=link),
                entry('sneaky', b'real/../../x', mode=link)])
)");
    EXPECT_EQ(test::Extract(dir / "l.zip", dir / "out"), UZP_WARNING);
    EXPECT_TRUE(IsLink(dir / "out/inside"));
    EXPECT_EQ(ReadFile(dir / "out/inside"), "data");
    EXPECT_TRUE(IsLink(dir / "out/real/up"));
    EXPECT_EQ(TreeOf(dir / "out"),
              (std::vector<std::string>{"inside", "real/", "real/file.txt", "real/up"}));
}

// Two links already wait in the output folder: pre points to the outside folder and f.txt to a
// file there. The archive adds its own link hop before writing hop/x.txt.
TEST(SafetyTest, NothingIsWrittenThroughALink) {
    TempDir dir;
    TempDir outside;
    Python(dir, "write('w.zip', [entry('hop', b'" + outside.Path() +
                    "', mode=0o120777), entry('hop/x.txt', b'x'), entry('pre/y.txt', b'y'),"
                    " entry('f.txt', b'archive')])\n");
    const std::string victim = outside.WriteFile("victim.txt", "untouched");
    TempDir out;
    ASSERT_EQ(::symlink(outside.Path().c_str(), (out / "pre").c_str()), 0);
    ASSERT_EQ(::symlink(victim.c_str(), (out / "f.txt").c_str()), 0);
    // Driven directly because Extract does not turn on OverwriteExisting, which the f.txt case
    // needs.
    cUnzip u;
    u.ZipFile(dir / "w.zip");
    u.UnzipFolder(out.Path());
    u.UseFolderNames(true);
    u.OverwriteExisting(true);
    // The run reports failure, yet the entries checked below were still extracted.
    EXPECT_FALSE(u.Unzip());
    EXPECT_NE(u.LastResult(), UZP_OK);
    EXPECT_EQ(TreeOf(outside.Path()), std::vector<std::string>{"victim.txt"});
    EXPECT_EQ(ReadFile(victim), "untouched");
    // The archive's own link never became one; its file went into a real folder.
    EXPECT_FALSE(IsLink(out / "hop"));
    EXPECT_EQ(ReadFile(out / "hop/x.txt"), "x");
    // Overwriting replaces the f.txt link with a regular file instead of writing through it, which
    // is why victim.txt keeps its text.
    EXPECT_FALSE(IsLink(out / "f.txt"));
    EXPECT_EQ(ReadFile(out / "f.txt"), "archive");
}

// Under umask 027, 0755 masks to 0750. suid, sgid and sticky lose their special bits, and 0755,
// 0775 and 0777 also give 0750. 0644 gives 0640, and the folder's 0555 gives 0550.
TEST(SafetyTest, PermissionsAreRestoredWithoutSpecialBitsWithinTheUmask) {
    TempDir dir;
    Python(dir, R"(
write('m.zip', [entry('run.sh', b'#!/bin/sh\n', mode=0o100755),
                entry('suid', b'x', mode=0o104755),
                entry('sgid', b'x', mode=0o102775),
                entry('sticky', b'x', mode=0o101777),
                entry('plain', b'x', mode=0o100644),
                entry('nomode', b'x', host=0),
                entry('ro/', mode=0o40555),
                entry('ro/in.txt', b'x', mode=0o100644)])
)");
    // umask is process-wide, so it is changed only around the extraction.
    const mode_t saved = ::umask(027);
    const std::int32_t result = test::Extract(dir / "m.zip", dir / "out");
    ::umask(saved);
    EXPECT_EQ(result, UZP_OK);
    EXPECT_EQ(ModeOf(dir / "out/run.sh"), 0750U);
    EXPECT_EQ(ModeOf(dir / "out/suid"), 0750U);
    EXPECT_EQ(ModeOf(dir / "out/sgid"), 0750U);
    EXPECT_EQ(ModeOf(dir / "out/sticky"), 0750U);
    EXPECT_EQ(ModeOf(dir / "out/plain"), 0640U);
    EXPECT_EQ(ModeOf(dir / "out/nomode"), 0640U);
    EXPECT_EQ(ModeOf(dir / "out/ro"), 0550U);
    // The file is extracted although its folder ends up read-only, so that mode cannot be allowed
    // to block the write.
    EXPECT_EQ(ReadFile(dir / "out/ro/in.txt"), "x");
}

// Damage to one entry gives UZP_ENTRY_ERROR, and the other two entries still land. Damage to the
// archive as a whole gives UZP_BAD_ARCHIVE, and nothing is written. The message field must appear
// in some progress message.
TEST(SafetyTest, DamagedArchivesFailCleanly) {
    struct Case {
        const char* what;
        const char* damage;  // Python, run on a.zip (a.txt deflated, b.txt, s.bin stored)
        std::int32_t result;
        std::vector<std::string> left;
        const char* message;
    };
    // Traced through EntryDecoder, where b.txt holds 6000 bytes: a declared 5999 is exceeded
    // (longer), and a declared 6009 ends with 6000 made (shorter). s.bin's 3 against 10 packed
    // bytes fails the stored-size check.
    const Case cases[] = {
        {"truncated",
         "d = open('a.zip','rb').read(); open('a.zip','wb').write(d[:len(d)//2])",
         UZP_BAD_ARCHIVE,
         {},
         "not a ZIP"},
        {"garbage", "open('a.zip','wb').write(os.urandom(5000))", UZP_BAD_ARCHIVE, {}, "not a ZIP"},
        {"empty file", "open('a.zip','wb').write(b'')", UZP_BAD_ARCHIVE, {}, "not a ZIP"},
        {"crc",
         "patch_central('a.zip', 'b.txt', 'crc', 7)",
         UZP_ENTRY_ERROR,
         {"a.txt", "s.bin"},
         "CRC"},
        {"longer than declared",
         "patch_central('a.zip', 'b.txt', 'size', central_field('a.zip', 'b.txt', 'size') - 1)",
         UZP_ENTRY_ERROR,
         {"a.txt", "s.bin"},
         "longer"},
        {"shorter than declared",
         "patch_central('a.zip', 'b.txt', 'size', central_field('a.zip', 'b.txt', 'size') + 9)",
         UZP_ENTRY_ERROR,
         {"a.txt", "s.bin"},
         "shorter"},
        {"stored sizes disagree",
         "patch_central('a.zip', 's.bin', 'size', 3)",
         UZP_ENTRY_ERROR,
         {"a.txt", "b.txt"},
         "size"},
        {"overlapping entries",
         "patch_central('a.zip', 'b.txt', 'offset', central_field('a.zip', 'a.txt', 'offset'))",
         UZP_BAD_ARCHIVE,
         {},
         "overlap"},
        {"data past the directory",
         "patch_central('a.zip', 's.bin', 'packed', 10**9)",
         UZP_BAD_ARCHIVE,
         {},
         "past"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        Python(dir, std::string(R"(
write('a.zip', [entry('a.txt', b'alpha ' * 1000), entry('b.txt', b'bravo ' * 1000),
                entry('s.bin', b'0123456789', stored=True)])
)") + c.damage + "\n");
        std::vector<std::string> messages;
        EXPECT_EQ(test::Extract(dir / "a.zip", dir / "out", &messages), c.result) << c.what;
        std::vector<std::string> left = TreeOf(dir / "out");
        EXPECT_EQ(left, c.left) << c.what;
        EXPECT_TRUE(std::any_of(messages.begin(), messages.end(), [&](const std::string& m) {
            return m.find(c.message) != std::string::npos;
        })) << c.what;
    }
}

// The decoder stops once output would pass the declared size instead of inflating everything. The
// cut entry leaves no file, and the entry after it still lands.
TEST(SafetyTest, AnEntryThatInflatesPastItsSizeIsCutOff) {
    TempDir dir;
    // 64 MB of zeros packs into a few kilobytes; the directory claims 1 MB.
    Python(dir, R"(
write('bomb.zip', [entry('zeros', bytes(64 << 20)), entry('after.txt', b'fine')])
patch_central('bomb.zip', 'zeros', 'size', 1 << 20)
)");
    EXPECT_EQ(test::Extract(dir / "bomb.zip", dir / "out"), UZP_ENTRY_ERROR);
    EXPECT_EQ(TreeOf(dir / "out"), std::vector<std::string>{"after.txt"});
}

}  // namespace
}  // namespace vellumar
