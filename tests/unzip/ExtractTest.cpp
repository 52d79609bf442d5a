// What a run does with the option flags, events, passwords and selections.
#include "tests/unzip/UnzipFixture.h"
#include "unzip/cUnzip.h"

#include <sys/stat.h>
#include <utime.h>

#include <algorithm>
#include <functional>

namespace vellumar {
namespace {

using test::Python;
using test::ReadFile;
using test::TempDir;
using test::TreeOf;

// utime sets both access and modification time to `when`.
void Touch(const std::string& path, time_t when) {
    const utimbuf times{when, when};
    ASSERT_EQ(::utime(path.c_str(), &times), 0);
}

TEST(ExtractTest, ExistingFilesFollowTheOverwriteRules) {
    struct Case {
        const char* what;
        std::function<void(cUnzip&)> setup;
        std::int32_t reply;
        bool replaced;
        int prompts;
    };
    const auto prompt = [](cUnzip& u) { u.PromptToOverwrite(true); };
    // "prompt, no" and "prompt, yes" ask once for each of the two files. "All" and "none" ask once
    // and apply that answer to the second file. Without PromptToOverwrite the handler is never
    // called, so `reply` goes unused.
    const Case cases[] = {
        {"keep by default", [](cUnzip&) {}, 100, false, 0},
        {"overwrite", [](cUnzip& u) { u.OverwriteExisting(true); }, 100, true, 0},
        {"prompt, no", prompt, UZP_REPLACE_NO, false, 2},
        {"prompt, yes", prompt, UZP_REPLACE_YES, true, 2},
        {"prompt, all", prompt, UZP_REPLACE_ALL, true, 1},
        {"prompt, none", prompt, UZP_REPLACE_NONE, false, 1},
    };
    TempDir dir;
    Python(dir, "write('two.zip', [entry('a.txt', b'new'), entry('d/b.txt', b'new')])\n");
    for (const Case& c : cases) {
        // Each case gets a fresh output folder holding "old" versions of both entries.
        TempDir out;
        out.WriteFile("a.txt", "old");
        out.WriteFile("d/b.txt", "old");
        cUnzip u;
        u.ZipFile(dir / "two.zip");
        u.UnzipFolder(out.Path());
        u.UseFolderNames(true);
        c.setup(u);
        int prompts = 0;
        u.OnOverwritePrompt = [&](const std::string& file, std::int32_t& response) {
            EXPECT_NE(file.find(".txt"), std::string::npos);
            ++prompts;
            response = c.reply;
        };
        EXPECT_TRUE(u.Unzip()) << c.what;
        const std::string expected = c.replaced ? "new" : "old";
        EXPECT_EQ(ReadFile(out / "a.txt"), expected) << c.what;
        EXPECT_EQ(ReadFile(out / "d/b.txt"), expected) << c.what;
        EXPECT_EQ(prompts, c.prompts) << c.what;
    }
}

TEST(ExtractTest, ARepeatedNameIsWrittenInArchiveOrder) {
    TempDir dir;
    Python(dir, R"(
import warnings
warnings.simplefilter('ignore')
write('dup.zip', [entry('a.txt', b'first' * 1000)] + [entry('x%d' % i, b'x') for i in range(50)]
                 + [entry('a.txt', b'second')])
)");
    for (const bool overwrite : {false, true}) {
        TempDir out;
        cUnzip u;
        u.ZipFile(dir / "dup.zip");
        u.UnzipFolder(out.Path());
        u.OverwriteExisting(overwrite);
        EXPECT_TRUE(u.Unzip());
        // Without overwriting, the first copy stays ("firstf"); with it, the later copy replaces
        // the earlier one.
        EXPECT_EQ(ReadFile(out / "a.txt").substr(0, 6), overwrite ? "second" : "firstf");
    }
}

TEST(ExtractTest, OnlyNewerEntriesReplaceExistingFiles) {
    TempDir dir;
    Python(dir,
           "write('n.zip', [entry('older.txt', b'new'), entry('newer.txt', b'new'),"
           " entry('missing.txt', b'new')])\n");
    TempDir out;
    Touch(out.WriteFile("older.txt", "old"), 946684800);   // 2000, before the entries
    Touch(out.WriteFile("newer.txt", "old"), 1893456000);  // 2030, after them
    cUnzip u;
    u.ZipFile(dir / "n.zip");
    u.UnzipFolder(out.Path());
    u.ExtractOnlyNewer(true);
    EXPECT_TRUE(u.Unzip());
    EXPECT_EQ(ReadFile(out / "older.txt"), "new");
    EXPECT_EQ(ReadFile(out / "newer.txt"), "old");
    // A file that is not on disk yet is always extracted, even with ExtractOnlyNewer.
    EXPECT_EQ(ReadFile(out / "missing.txt"), "new");
}

TEST(ExtractTest, NamesCanLoseFoldersAndBlanks) {
    TempDir dir;
    Python(dir, "write('s.zip', [entry('my dir/my file.txt', b'1'), entry('x/y/z.txt', b'2')])\n");
    cUnzip u;
    u.ZipFile(dir / "s.zip");
    u.UnzipFolder(dir / "flat");
    u.SpaceToUnderScore(true);
    EXPECT_TRUE(u.Unzip());
    // Without UseFolderNames the folders are dropped, and blanks become underscores in the names.
    EXPECT_EQ(TreeOf(dir / "flat"), (std::vector<std::string>{"my_file.txt", "z.txt"}));
    u.UseFolderNames(true);
    u.UnzipFolder(dir / "tree");
    // The same unzipper keeps SpaceToUnderScore, so folder names lose their blanks too.
    EXPECT_TRUE(u.Unzip());
    EXPECT_EQ(TreeOf(dir / "tree"), (std::vector<std::string>{"my_dir/", "my_dir/my_file.txt", "x/",
                                                              "x/y/", "x/y/z.txt"}));
}

TEST(ExtractTest, TextEntriesGetThisPlatformsLineEnds) {
    TempDir dir;
    Python(dir,
           "write('t.zip', [entry('t.txt', b'a\\r\\nb\\r\\n\\r', text=True),"
           " entry('t.bin', b'a\\r\\nb\\r\\n')])\n");
    cUnzip u;
    u.ZipFile(dir / "t.zip");
    u.UnzipFolder(dir / "out");
    u.ConvertCRToCRLF(true);
    EXPECT_TRUE(u.Unzip());
    // Only the entry flagged as text changes: CRLF pairs become "\n" and the lone final CR stays.
    // The binary entry keeps its bytes.
    EXPECT_EQ(ReadFile(dir / "out/t.txt"), "a\nb\n\r");
    EXPECT_EQ(ReadFile(dir / "out/t.bin"), "a\r\nb\r\n");
}

TEST(ExtractTest, TestingChecksEveryEntryAndWritesNothing) {
    TempDir dir;
    Python(dir, R"(
write('good.zip', [entry('a.txt', b'alpha' * 100), entry('b.txt', b'bravo', stored=True)])
write('bad.zip', [entry('a.txt', b'alpha' * 100), entry('b.txt', b'bravo', stored=True)])
patch_central('bad.zip', 'b.txt', 'crc', 12345)
)");
    std::vector<std::string> messages;
    cUnzip u;
    u.OnProgress = [&](std::int32_t, const std::string& m) { messages.push_back(m); };
    // In test mode each entry is checked without writing anything.
    u.TestZip(true);
    u.UnzipFolder(dir / "out");
    u.ZipFile(dir / "good.zip");
    EXPECT_TRUE(u.Unzip());
    // One progress message for each of the two entries in good.zip.
    EXPECT_EQ(messages.size(), 2U);
    // bad.zip has a wrong CRC in its central record for b.txt, so the check of that entry fails.
    u.ZipFile(dir / "bad.zip");
    EXPECT_FALSE(u.Unzip());
    EXPECT_EQ(u.LastResult(), UZP_ENTRY_ERROR);
    EXPECT_NE(messages.back().find("CRC"), std::string::npos) << messages.back();
    // Not even the "out" folder exists after both runs.
    EXPECT_EQ(TreeOf(dir.Path()), (std::vector<std::string>{"bad.zip", "good.zip", "make.py"}));
}

TEST(ExtractTest, EncryptedEntriesAskForThePassword) {
    TempDir dir;
    dir.WriteFile("src/a.txt", "secret one");
    dir.WriteFile("src/b.txt", "secret two");
    // zip -P gives the traditional encryption and bsdtar gives AES-256, both with password "pw".
    ASSERT_EQ(test::Shell("cd " + test::ShellQuote(dir / "src") +
                          " && zip -q -P pw ../trad.zip a.txt b.txt"
                          " && bsdtar --format zip --options zip:encryption=aes256"
                          " --passphrase pw -cf ../aes.zip a.txt b.txt"),
              0);
    struct Case {
        const char* archive;
        std::string password;
        std::int32_t result;
        int asked;
    };
    // A wrong password is asked for twice. An empty reply counts as declining, so it is asked for
    // only once.
    const Case cases[] = {
        {"trad.zip", "pw", UZP_OK, 1},  // the accepted password serves the next entry too
        {"aes.zip", " pw ", UZP_OK, 1},
        {"trad.zip", "wrong", UZP_BAD_PASSWORD, 2},
        {"aes.zip", "wrong", UZP_BAD_PASSWORD, 2},
        {"trad.zip", "", UZP_BAD_PASSWORD, 1},  // declined once: not asked again this run
    };
    for (const Case& c : cases) {
        TempDir out;
        cUnzip u;
        u.ZipFile(dir / c.archive);
        u.Directory();
        ASSERT_EQ(u.FileCount(), 2);
        EXPECT_TRUE(u.FileEncrypted(1));
        u.UnzipFolder(out.Path());
        int asked = 0;
        u.OnPasswordRequest = [&](std::string& password, bool&) {
            ++asked;
            password = c.password;
        };
        u.Unzip();
        EXPECT_EQ(u.LastResult(), c.result) << c.archive << " " << c.password;
        EXPECT_EQ(asked, c.asked) << c.archive << " " << c.password;
        if (c.result == UZP_OK) {
            EXPECT_EQ(ReadFile(out / "a.txt"), "secret one");
            EXPECT_EQ(ReadFile(out / "b.txt"), "secret two");
        } else {
            // A failed run leaves the output folder empty.
            EXPECT_TRUE(TreeOf(out.Path()).empty()) << c.archive;
        }
    }
}

TEST(ExtractTest, CancelStopsTheRunAtThatEntry) {
    TempDir dir;
    Python(dir,
           "write('c.zip', [entry('one.txt', b'1'), entry('two.txt', b'2'),"
           " entry('three.txt', b'3')])\n");
    cUnzip u;
    u.ZipFile(dir / "c.zip");
    u.UnzipFolder(dir / "out");
    std::vector<std::string> asked;
    // OnCancel is asked before each entry. A cancel on two.txt leaves only one.txt written, and
    // three.txt is never asked about.
    u.OnCancel = [&](const std::string& name, bool& cancel) {
        asked.push_back(name);
        cancel = name == "two.txt";
    };
    EXPECT_FALSE(u.Unzip());
    EXPECT_EQ(u.LastResult(), UZP_ABORTED);
    EXPECT_EQ(asked, (std::vector<std::string>{"one.txt", "two.txt"}));
    EXPECT_EQ(TreeOf(dir / "out"), std::vector<std::string>{"one.txt"});
}

TEST(ExtractTest, MessageLevelChoosesTheLines) {
    TempDir dir;
    Python(dir,
           "write('m.zip', [entry('d/', mode=0o40755), entry('d/a.txt', b'a'),"
           " entry('b.txt', b'b' * 1000)])\n");
    for (const std::int32_t level : {0, 1}) {
        TempDir out;
        std::vector<std::string> lines;
        cUnzip u;
        u.ZipFile(dir / "m.zip");
        u.UnzipFolder(out.Path());
        u.UseFolderNames(true);
        u.MessageLevel(level);
        u.OnProgress = [&](std::int32_t, const std::string& m) { lines.push_back(m); };
        EXPECT_TRUE(u.Unzip());
        if (level == 0) {
            // Level 0 gives a line for the folder entry and one for each file, with folder
            // separators shown as backslashes.
            ASSERT_EQ(lines.size(), 3U);
            EXPECT_NE(lines[1].find("d\\a.txt"), std::string::npos) << lines[1];
            EXPECT_NE(lines[2].find("b.txt"), std::string::npos) << lines[2];
        } else {
            EXPECT_TRUE(lines.empty());
        }
    }
}

TEST(ExtractTest, IncludeAndExcludeNamesPickEntries) {
    TempDir dir;
    Python(dir,
           "write('p.zip', [entry('a.txt', b'a'), entry('sub/b.txt', b'b'),"
           " entry('sub/skip.txt', b's'), entry('sub/c.dat', b'c')])\n");
    cUnzip u;
    UnzipOptions options;
    options.ZipFile = dir / "p.zip";
    options.UnzipFolder = dir / "out";
    options.UseFolderNames = 1;
    options.CaseSensitiveFileNames = 1;
    std::vector<std::string> include{"sub/*.txt", "a.TXT"};
    std::vector<std::string> exclude{"sub/skip.txt"};
    EXPECT_EQ(mUnzip::CallUnzipDll(u, options, 2, include, 1, exclude), UZP_NO_MATCH);
    EXPECT_EQ(TreeOf(dir / "out"), (std::vector<std::string>{"sub/", "sub/b.txt"}));
    options.UnzipFolder = dir / "out2";
    options.CaseSensitiveFileNames = 0;
    // Case-insensitive, every include name matches, so the result is UZP_OK and a.txt is written
    // too.
    EXPECT_EQ(mUnzip::CallUnzipDll(u, options, 2, include, 1, exclude), UZP_OK);
    EXPECT_EQ(TreeOf(dir / "out2"), (std::vector<std::string>{"a.txt", "sub/", "sub/b.txt"}));
}

TEST(ExtractTest, LargeEntriesRoundTrip) {
    TempDir dir;
    // Past the whole-buffer limit, so the piecewise paths run too.
    Python(dir, R"(
import random
random.seed(7)
words = [bytes(random.choice(b'abcdefgh') for _ in range(6)) for _ in range(500)]
big = b' '.join(random.choice(words) for _ in range(3_500_000))
write('big.zip', [entry('big.txt', big), entry('raw.bin', os.urandom(3_000_000), stored=True)])
open('big.txt', 'wb').write(big)
)");
    // The deflated text is compared against the copy the script wrote out. The stored random entry
    // is checked by its size.
    EXPECT_EQ(test::Extract(dir / "big.zip", dir / "out"), UZP_OK);
    EXPECT_TRUE(ReadFile(dir / "out/big.txt") == ReadFile(dir / "big.txt"));
    struct stat st {};
    ASSERT_EQ(::stat((dir / "out/raw.bin").c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 3000000);
}

}  // namespace
}  // namespace vellumar
