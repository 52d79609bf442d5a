/*
 * Checks the folder helpers used when adding files: name matching and ordering, the odd-character
 * filter, the regular-file test, the level-by-level folder walk, and FilesBelow, which gathers the
 * matching files of the walked folders. Walk seeds a collection with the start folder plus a
 * separator and lets GetSubDirectories2016 append what it finds, and Relative cuts the temporary
 * root off the results. Most tests build a real tree with links, pipes and permission changes and
 * compare the walk order exactly. Tests that depend on permissions or descriptor limits run their
 * checks as an unprivileged user and report through a return code.
 */
#include "filelist/AddFolder.h"
#include "filelist/FolderFiles.h"

#include <gtest/gtest.h>
#include <limits.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "base/ErrorReport.h"
#include "base/Guard.h"
#include "base/RuntimeError.h"
#include "tests/support/CountingPump.h"
#include "tests/support/FakeMessageBox.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempDir.h"

namespace vellumar::AddFolder {
namespace {

using test::CountingPump;
using test::FakeMessageBox;
using test::TempDir;
using Names = std::vector<std::string>;

// A fresh pump for each walk; the collection starts with only the start folder and its separator,
// and the walk appends to it or removes a start it cannot read.
FolderCollection Walk(const std::string& start, bool recurse, FakeMessageBox& box) {
    CountingPump pump;
    FolderCollection folders{start + "/"};
    GetSubDirectories2016(folders, recurse, pump, box);
    return folders;
}

// Folder paths relative to `root`, for readable expectations.
Names Relative(const TempDir& root, const FolderCollection& folders) {
    Names out;
    for (const std::string& f : folders) {
        // Only a matching prefix is cut, so any path outside the root stays whole.
        out.push_back(f.substr(0, root.Path().size()) == root.Path() ? f.substr(root.Path().size())
                                                                     : f);
    }
    return out;
}

TEST(ListFolderFiles, MatchesWithoutCaseAndListsFilesOnlySortedByName) {
    TempDir dir;
    for (const char* name : {"a.epub", "b.EPUB", "~c.epub", "d.txt", ".hidden.epub", "noext",
                             "Zeta.Epub", "x.epub.txt"}) {
        dir.WriteFile(name);
    }
    dir.MakeDir("folder.epub");
    // A folder, a pipe and a dangling link all carry the extension but are not listed; a link to a
    // regular file is.
    ASSERT_EQ(::mkfifo((dir / "pipe.epub").c_str(), 0644), 0);
    ASSERT_EQ(::symlink((dir / "a.epub").c_str(), (dir / "link.epub").c_str()), 0);
    ASSERT_EQ(::symlink((dir / "gone").c_str(), (dir / "dangling.epub").c_str()), 0);

    // Sorted without case, so b.EPUB comes before link.epub and Zeta.Epub after it; hidden and
    // tilde names are not filtered by this function.
    EXPECT_EQ(ListFolderFiles(dir.Path(), "*.epub"),
              (Names{".hidden.epub", "a.epub", "b.EPUB", "link.epub", "Zeta.Epub", "~c.epub"}));
    // With or without the separator at the end; "*.*" takes names without a dot.
    const Names all = ListFolderFiles(dir.Path() + "/", "*.*");
    EXPECT_EQ(all, (Names{".hidden.epub", "a.epub", "b.EPUB", "d.txt", "link.epub", "noext",
                          "x.epub.txt", "Zeta.Epub", "~c.epub"}));
    // No match and a missing folder both give an empty list rather than an error.
    EXPECT_TRUE(ListFolderFiles(dir.Path(), "*.lit").empty());
    EXPECT_TRUE(ListFolderFiles(dir / "missing", "*.*").empty());
}

TEST(ListFolderFiles, PatternsIgnoreCaseBeyondAscii) {
    const struct {
        const char* name;
        const char* pattern;
        bool matches;
    } cases[] = {
        {"b.EPUB", "*.epub", true},
        {"x.epub.txt", "*.epub", false},
        {"noext", "*.*", true},
        {"noext", "*", true},
        {"a.epu", "*.ep?", true},
        {"a.ep", "*.ep?", false},
        {"CAFÉ.ÉPUB", "*.épub", true},
        {"ΚΑΦΕ.txt", "καφε.*", true},
        {"КНИГА.epub", "книга.EPUB", true},
        {"Æble.txt", "æble.txt", true},
        {"abc", "a*c*", true},
        {"abd", "a*c", false},
    };
    // '?' takes exactly one character and '*' any run, including none; the match must reach the
    // end of the name, so x.epub.txt fails *.epub; case is folded for accented Latin, Greek and
    // Cyrillic letters as well.
    for (const auto& c : cases) {
        EXPECT_EQ(MatchesPattern(c.name, c.pattern), c.matches) << c.name << " ~ " << c.pattern;
    }
    // Case is compared first (apple before Banana); only names equal without case fall back to
    // byte order, where "A" is below "a".
    EXPECT_TRUE(NameLess("apple", "Banana"));
    EXPECT_TRUE(NameLess("Apple", "apple"));  // ties ordered by bytes, so the order is total
    EXPECT_FALSE(NameLess("apple", "Apple"));
}

TEST(HasOddCharacters, FlagsControlCodesQuestionMarksAndBrokenUtf8) {
    const struct {
        std::string name;
        bool odd;
    } cases[] = {
        {"plain name", false}, {"Café – Grüße", false}, {"日本語", false},
        {"nbsp\u00a0", false}, {"tab\there", true},     {"bell\x07", true},
        {"del\x7f", true},     {"c1\u0085", true},      {"c1end\u009f", true},
        {"what?", true},       {"bad\xff", true},       {"overlong\xc0\xaf", true},
        {"cut\xe2\x82", true},
    };
    // Odd means a C0 control, DEL, a C1 control, a question mark or bytes that are not valid UTF-8
    // (a stray 0xff, an overlong form, a cut-off sequence); other non-ASCII text, the no-break
    // space included, is not odd.
    for (const auto& c : cases) {
        EXPECT_EQ(HasOddCharacters(c.name), c.odd) << c.name;
    }
}

TEST(IsExistingFile, TakesRegularFilesOnly) {
    TempDir dir;
    const std::string file = dir.WriteFile("a.epub");
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0644), 0);
    ASSERT_EQ(::symlink(file.c_str(), (dir / "link").c_str()), 0);
    ASSERT_EQ(::symlink((dir / "gone").c_str(), (dir / "dangling").c_str()), 0);
    const std::string unreadable = dir.WriteFile("secret.epub");
    ASSERT_EQ(::chmod(unreadable.c_str(), 0), 0);

    // Links are followed to their target, and only a regular file counts.
    EXPECT_TRUE(IsExistingFile(file));
    EXPECT_TRUE(IsExistingFile(dir / "link"));
    EXPECT_TRUE(IsExistingFile(unreadable));  // asks for no access to the data
    EXPECT_FALSE(IsExistingFile(dir.Path()));
    EXPECT_FALSE(IsExistingFile(dir / "pipe"));  // and does not block on it
    EXPECT_FALSE(IsExistingFile(dir / "dangling"));
    EXPECT_FALSE(IsExistingFile(dir / "missing"));
    // /dev/null is a character device, not a regular file.
    EXPECT_FALSE(IsExistingFile("/dev/null"));
    EXPECT_FALSE(IsExistingFile(""));
    EXPECT_FALSE(IsExistingFile(file + std::string(PATH_MAX, '/')));
}

TEST(GetSubDirectories2016, WalksLevelByLevelInNameOrder) {
    TempDir root;
    // Five folders at three depths, one of them hidden and one upper-case.
    for (const char* d : {"b/b1", "a/a1/deep", "C", ".hidden/inner", "a/A2"}) {
        root.MakeDir(d);
    }
    FakeMessageBox box;
    // Breadth-first: each level is complete before the next one starts; within a level, folders
    // follow their parents' order and are sorted by name without case (a1 before A2, a before C);
    // hidden folders are walked.
    EXPECT_EQ(Relative(root, Walk(root.Path(), true, box)),
              (Names{"/", "/.hidden/", "/a/", "/b/", "/C/", "/.hidden/inner/", "/a/a1/", "/a/A2/",
                     "/b/b1/", "/a/a1/deep/"}));
    // Without recursion only the start folder's direct subfolders are added.
    EXPECT_EQ(Relative(root, Walk(root.Path(), false, box)),
              (Names{"/", "/.hidden/", "/a/", "/b/", "/C/"}));
    EXPECT_TRUE(box.Shown().empty());
}

TEST(GetSubDirectories2016, SkipsOddAndOverlongNamesWithEverythingBelow) {
    TempDir root;
    root.MakeDir("ok/below");
    for (const std::string& name :
         std::vector<std::string>{"ctl\x01", "c1\u0085", "ask?", std::string("bad\xff", 4)}) {
        root.MakeDir(name + "/below");
    }
    FakeMessageBox box;
    EXPECT_EQ(Relative(root, Walk(root.Path(), true, box)), (Names{"/", "/ok/", "/ok/below/"}));
}

TEST(GetSubDirectories2016, WalksNamesUpToTheLongestTheFileSystemAllows) {
    TempDir root;
    std::string cjk;  // 85 characters of three bytes: 255 bytes
    for (int i = 0; i < 85; ++i) {
        cjk += "書";
    }
    // One byte under the limit, exactly the limit, and a 255-byte multibyte name: all three
    // branches must be walked and their books found.
    const Names names = {std::string(NAME_MAX - 1, 'a'), std::string(NAME_MAX, 'b'), cjk};
    Names expected = {"/"};
    for (const std::string& name : names) {
        root.WriteFile(name + "/below/book.epub");
        expected.push_back("/" + name + "/");
    }
    for (const std::string& name : names) {
        expected.push_back("/" + name + "/below/");
    }
    FakeMessageBox box;
    EXPECT_EQ(Relative(root, Walk(root.Path(), true, box)), expected);
    CountingPump pump;
    // One book is found per long-named branch.
    EXPECT_EQ(FilesBelow(root.Path(), "*.epub", pump, box).size(), 3u);
    // The limit is the file system's own: one byte more cannot even be made.
    EXPECT_EQ(::mkdir((root / std::string(NAME_MAX + 1, 'c')).c_str(), 0755), -1);
    EXPECT_EQ(errno, ENAMETOOLONG);
}

TEST(GetSubDirectories2016, LeavesOutTheTrashWhereverTheDesktopKeepsIt) {
    TempDir root;
    const std::string home = root.MakeDir("home");
    root.WriteFile("home/books/kept.epub");
    root.WriteFile("home/.local/share/Trash/files/deleted.epub");
    root.WriteFile("home/data/Trash/files/deleted too.epub");
    struct Case {
        std::optional<std::string> xdgDataHome;
        Names found;
    };
    // With XDG_DATA_HOME unset or relative, the trash is taken to be under HOME/.local/share, so
    // that tree is skipped and data/Trash is an ordinary folder; an absolute XDG_DATA_HOME moves
    // the trash to data/Trash, and .local/share/Trash is then walked like any folder.
    const std::vector<Case> cases = {
        {std::nullopt, {"/books/kept.epub", "/data/Trash/files/deleted too.epub"}},
        {"relative/data", {"/books/kept.epub", "/data/Trash/files/deleted too.epub"}},
        {home + "/data/", {"/books/kept.epub", "/.local/share/Trash/files/deleted.epub"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xdgDataHome.value_or("(unset)"));
        test::ScopedEnv homeVariable("HOME", home);
        test::ScopedEnv dataVariable("XDG_DATA_HOME", c.xdgDataHome);
        CountingPump pump;
        FakeMessageBox box;
        Names found;
        for (const std::string& file : FilesBelow(home, "*.epub", pump, box)) {
            found.push_back(file.substr(home.size()));
        }
        EXPECT_EQ(found, c.found);
        EXPECT_TRUE(box.Shown().empty());
    }
}

TEST(GetSubDirectories2016, LeavesOutPseudoFileSystems) {
    TempDir root;
    root.WriteFile("books/kept.epub");
    // Links into the kernel's file systems, which hold plenty of plain files.
    struct Link {
        const char* name;
        const char* target;
    };
    // If a target is absent the test is skipped, so it never passes without the links in place.
    for (const Link& link : {Link{"proc", "/proc/sys/kernel/random"}, Link{"sys", "/sys/kernel"}}) {
        struct stat st {};
        if (::stat(link.target, &st) != 0) {
            GTEST_SKIP() << link.target << " is not there to be linked to";
        }
        ASSERT_EQ(::symlink(link.target, (root / link.name).c_str()), 0);
    }
    FakeMessageBox box;
    CountingPump pump;
    // The "*" pattern would list anything walked, so a single result shows that neither link was
    // entered.
    EXPECT_EQ(FilesBelow(root.Path(), "*", pump, box), (Names{root / "books/kept.epub"}));
}

TEST(GetSubDirectories2016, EntersEveryFolderOnceThroughLinksAndLoops) {
    TempDir root;
    TempDir outside;
    root.MakeDir("a/inner");
    outside.MakeDir("x");
    // Two loops, a second name for a, a link to a folder outside the root, and a dangling link.
    ASSERT_EQ(::symlink("..", (root / "a/up").c_str()), 0);         // loop to the start
    ASSERT_EQ(::symlink(".", (root / "a/inner/self").c_str()), 0);  // loop to itself
    ASSERT_EQ(::symlink((root / "a").c_str(), (root / "b").c_str()), 0);
    ASSERT_EQ(::symlink(outside.Path().c_str(), (root / "out").c_str()), 0);
    ASSERT_EQ(::symlink((root / "nothing").c_str(), (root / "dangling").c_str()), 0);

    FakeMessageBox box;
    // Each folder is entered once, under the first path that reaches it: b names the same folder
    // as a and is left out, up and self lead back to folders already taken, the outside folder is
    // walked under its link path, and the dangling link is not a folder.
    EXPECT_EQ(Relative(root, Walk(root.Path(), true, box)),
              (Names{"/", "/a/", "/out/", "/a/inner/", "/out/x/"}));
    // The same folder given twice is walked once.
    CountingPump pump;
    // Both entries name the root, so the second is dropped from the collection and the root's
    // subfolders are added once.
    FolderCollection twice{root.Path() + "/", root.Path() + "/a/up/"};
    GetSubDirectories2016(twice, false, pump, box);
    EXPECT_EQ(Relative(root, twice), (Names{"/", "/a/", "/out/"}));
    EXPECT_TRUE(box.Shown().empty());
}

TEST(GetSubDirectories2016, DropsUnreadableFoldersSilentlyAndGoesOn) {
    TempDir root;
    root.MakeDir("a/a1");
    root.MakeDir("locked/inside");
    root.MakeDir("z");
    ASSERT_EQ(::chmod((root / "locked").c_str(), 0), 0);
    // Handed to an unprivileged user so that the missing read permission is enforced while the
    // checks run as that user.
    test::GiveToUnprivileged(root.Path());

    const int rc = test::RunUnprivileged([&] {
        FakeMessageBox box;
        const Names walked = Relative(root, Walk(root.Path(), true, box));
        // locked and the folder inside it are missing from the walk, yet z, which comes after
        // them, is still taken.
        if (walked != Names{"/", "/a/", "/z/", "/a/a1/"}) {
            return 1;
        }
        // A start folder that cannot be read goes as well.
        if (!Walk(root / "locked", true, box).empty()) {
            return 2;
        }
        // Each failed check returns its own code; 0 means all passed.
        return box.Shown().empty() ? 0 : 3;
    });
    EXPECT_EQ(rc, 0);
}

TEST(GetSubDirectories2016, ReportsOtherErrorsUnderItsOwnLocationAndGoesOn) {
    TempDir root;
    root.MakeDir("a/a1");
    test::GiveToUnprivileged(root.Path());
    // Without a free file descriptor no folder can be listed: "Too many files".
    const int rc = test::RunUnprivileged([&] {
        FakeMessageBox box;
        // The sanitizer build checks an object's dynamic type through a pipe the
        // first time it meets the type: walk, and report an error, while
        // descriptors are still free, so every type involved is met.
        if (Walk(root.Path(), true, box).size() != 3) {
            return 12;
        }
        // Raising and reporting one error now, while descriptors are still free, also meets the
        // error and report types; the box is then cleared, so only the walk's own report is
        // counted later.
        Guard(box, "").Step(0, [] { Raise(err::kTooManyFiles); });
        box.Clear();
        // dup returns the lowest free descriptor; a limit equal to that number forbids opening any
        // descriptor from it upward, and every one below it is taken, so no new descriptor can be
        // opened.
        const int lowest = ::dup(0);
        if (lowest < 0) {
            return 10;
        }
        ::close(lowest);
        const rlimit limit{rlim_t(lowest), rlim_t(lowest)};
        if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) {
            return 11;
        }
        // The start folder cannot be listed, but unlike a permission failure it stays in the
        // collection, and the error is reported once.
        const FolderCollection walked = Walk(root.Path(), true, box);
        if (walked != FolderCollection{root.Path() + "/"}) {
            return 1;
        }
        if (box.Shown().size() != 1) {
            return 2;
        }
        const MessageRequest& report = box.Shown()[0];
        const std::string expected = std::string("Too many files\r\n") +
                                     std::string(kFolderWalkLocation) + "at line 106\r\r";
        // Passes only with the error-report title and a text that starts with the error name, the
        // walk's location and the failing step.
        return report.title == kErrorReportTitle && report.text.starts_with(expected) ? 0 : 3;
    });
    EXPECT_EQ(rc, 0);
}

}  // namespace
}  // namespace vellumar::AddFolder
