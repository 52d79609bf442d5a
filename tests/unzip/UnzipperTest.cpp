// The unzipper class: options, listing, selection, per-entry properties.
#include "base/RuntimeError.h"
#include "tests/unzip/UnzipFixture.h"
#include "unzip/cUnzip.h"

#include <zlib.h>

#include <functional>

namespace vellumar {
namespace {

using test::Python;
using test::TempDir;

// Returns the number of the RuntimeError the body throws, or 0 when it throws nothing; other
// exceptions pass through.
std::int32_t ErrorNumberOf(const std::function<void()>& body) {
    try {
        body();
    } catch (const RuntimeError& error) {
        return error.Number();
    }
    return 0;
}

// What the library was handed by the latest run, for tests that replace it.
struct Recorded {
    // Stays 0 when the library was never called.
    int calls = 0;
    // Stays -1 until a call records a real count.
    std::int32_t includeCount = -1;
    std::vector<std::string> includeSlots;  // up to and including the first empty one
    // True when every slot after the terminating empty one is null.
    bool restNull = true;
    UzpRunOptions options{};
    std::string archive;
    std::string target;
};
// Global because RecordingLibrary is passed as a plain function pointer and cannot capture.
Recorded g_recorded;

// Stands in for the library. For slots {"sub/b.txt", ""} it records both and stops at the empty
// one. It then checks slots 2 to kNameSlots - 1 for null.
std::int32_t RecordingLibrary(std::int32_t includeCount, char** include, std::int32_t, char**,
                              UzpRunOptions* options, UzpCallbacks*) {
    // Resets first so nothing from an earlier call survives.
    g_recorded = Recorded{};
    g_recorded.calls = 1;
    g_recorded.includeCount = includeCount;
    std::size_t i = 0;
    for (; i < mUnzip::kNameSlots && include[i] != nullptr; ++i) {
        g_recorded.includeSlots.emplace_back(include[i]);
        if (include[i][0] == '\0') {
            break;
        }
    }
    // The ++i skips the slot that ended the first loop.
    for (++i; i < mUnzip::kNameSlots; ++i) {
        g_recorded.restNull = g_recorded.restNull && include[i] == nullptr;
    }
    g_recorded.options = *options;
    // Copied into strings so the record can be read after the call.
    g_recorded.archive = options->ArchivePath;
    g_recorded.target = options->TargetFolder;
    return 0;
}

// Swaps RecordingLibrary in for its lifetime and puts the previous function back on destruction,
// so later tests run the real library even after a failed expectation.
class LibraryRecorder {
  public:
    LibraryRecorder() : m_previous(mUnzip::SetSingleEntryUnzip(&RecordingLibrary)) {
        g_recorded = Recorded{};
    }
    ~LibraryRecorder() { mUnzip::SetSingleEntryUnzip(m_previous); }

  private:
    mUnzip::SingleEntryUnzipFunction m_previous;
};

// a.txt, the folder sub/ and sub/b.txt, in that order.
std::string ThreeEntryArchive(const TempDir& dir) {
    Python(dir, R"(
write("three.zip", [entry("a.txt", b"alpha", stored=True),
                    entry("sub/", mode=0o40755),
                    entry("sub/b.txt", b"bravo " * 200, when=(2021, 8, 31, 13, 45, 0))])
)");
    return dir / "three.zip";
}

TEST(UnzipperTest, StartsEmptyAndRefusesEveryIndex) {
    cUnzip u;
    EXPECT_EQ(u.FileCount(), 0);
    EXPECT_EQ(u.MessageLevel(), 0);
    EXPECT_EQ(u.ZipFile(), "");
    EXPECT_EQ(u.UnzipFolder(), "");
    EXPECT_FALSE(u.ExtractOnlyNewer() || u.SpaceToUnderScore() || u.PromptToOverwrite() ||
                 u.TestZip() || u.UseFolderNames() || u.OverwriteExisting() ||
                 u.ConvertCRToCRLF() || u.CaseSensitiveFileNames());
    // Indexes start at 1, so with no files even index 1 is out of range.
    EXPECT_EQ(ErrorNumberOf([&] { u.Filename(1); }), err::kSubscriptOutOfRange);
    EXPECT_EQ(ErrorNumberOf([&] { u.FileSelected(0, true); }), err::kSubscriptOutOfRange);
}

TEST(UnzipperTest, BooleanOptionsAreStoredAsOneOrZero) {
    using Setter = void (cUnzip::*)(bool);
    using Getter = bool (cUnzip::*)() const;
    struct Case {
        Setter set;
        Getter get;
        std::int32_t UnzipOptions::*field;
    };
    // Each row pairs a setter and a getter with the options field it writes, through member
    // pointers, so one loop checks all eight options.
    const Case cases[] = {
        {&cUnzip::ExtractOnlyNewer, &cUnzip::ExtractOnlyNewer, &UnzipOptions::ExtractOnlyNewer},
        {&cUnzip::SpaceToUnderScore, &cUnzip::SpaceToUnderScore, &UnzipOptions::SpaceToUnderScore},
        {&cUnzip::PromptToOverwrite, &cUnzip::PromptToOverwrite, &UnzipOptions::PromptToOverwrite},
        {&cUnzip::TestZip, &cUnzip::TestZip, &UnzipOptions::TestZip},
        {&cUnzip::UseFolderNames, &cUnzip::UseFolderNames, &UnzipOptions::UseFolderNames},
        {&cUnzip::OverwriteExisting, &cUnzip::OverwriteExisting, &UnzipOptions::OverwriteExisting},
        {&cUnzip::ConvertCRToCRLF, &cUnzip::ConvertCRToCRLF, &UnzipOptions::ConvertCRToCRLF},
        {&cUnzip::CaseSensitiveFileNames, &cUnzip::CaseSensitiveFileNames,
         &UnzipOptions::CaseSensitiveFileNames},
    };
    for (const Case& c : cases) {
        cUnzip u;
        (u.*c.set)(true);
        EXPECT_EQ(u.Options().*c.field, 1);
        EXPECT_TRUE((u.*c.get)());
        (u.*c.set)(false);
        EXPECT_EQ(u.Options().*c.field, 0);
        EXPECT_FALSE((u.*c.get)());
    }
    cUnzip u;
    u.MessageLevel(7);
    EXPECT_EQ(u.Options().MessageLevel, 7);
}

TEST(UnzipperTest, DirectoryListsFilesWithTheirDetailsAndSkipsFolders) {
    TempDir dir;
    cUnzip u;
    u.ZipFile(ThreeEntryArchive(dir));
    u.Directory();
    // Two, not three: the sub/ folder entry is not listed.
    ASSERT_EQ(u.FileCount(), 2);
    EXPECT_EQ(u.Filename(1), "a.txt");
    EXPECT_EQ(u.FileDirectory(1), "");
    EXPECT_EQ(u.FileCompressionMethod(1), "Stored");
    EXPECT_EQ(u.FileSize(1), 5);
    EXPECT_EQ(u.FilePackedSize(1), 5);
    EXPECT_EQ(u.Filename(2), "b.txt");
    // The stored path sub/b.txt is split into folder and name.
    EXPECT_EQ(u.FileDirectory(2), "sub");
    EXPECT_EQ(u.FileCompressionMethod(2), "Deflated");
    // 200 repeats of the six-byte "bravo " give 1200.
    EXPECT_EQ(u.FileSize(2), 1200);
    EXPECT_LT(u.FilePackedSize(2), 100);
    std::string content;
    for (int i = 0; i < 200; ++i) {
        content += "bravo ";
    }
    EXPECT_EQ(u.FileCRC(2), crc32(0, reinterpret_cast<const Bytef*>(content.data()),
                                  static_cast<uInt>(content.size())));
    // 31 August 2021 is day 44439 of the OLE calendar; 13:45 is 825 minutes.
    EXPECT_DOUBLE_EQ(u.FileDate(2), 44439.0 + 825.0 / 1440.0);
    EXPECT_TRUE(u.FileSelected(1));
    EXPECT_TRUE(u.FileSelected(2));
    EXPECT_FALSE(u.FileEncrypted(2));
    EXPECT_EQ(ErrorNumberOf([&] { u.FileSize(3); }), err::kSubscriptOutOfRange);
    // Directory leaves ListOnly set after it runs.
    EXPECT_EQ(u.Options().ListOnly, 1);
}

TEST(UnzipperTest, DirectoryAppendsUntilZipFileIsAssignedAgain) {
    TempDir dir;
    cUnzip u;
    const std::string archive = ThreeEntryArchive(dir);
    u.ZipFile(archive);
    u.Directory();
    u.Directory();
    // Each Directory call appends the two files again, giving 4. Assigning ZipFile, even with the
    // same path, empties the list.
    EXPECT_EQ(u.FileCount(), 4);
    u.ZipFile(archive);
    EXPECT_EQ(u.FileCount(), 0);
}

TEST(UnzipperTest, UnzipPassesOnlyAPartialSelection) {
    TempDir dir;
    cUnzip u;
    u.ZipFile(ThreeEntryArchive(dir));
    u.UnzipFolder(dir / "out");
    u.Directory();
    // Installed after Directory, so the listing runs before the library is replaced.
    LibraryRecorder recorder;

    EXPECT_TRUE(u.Unzip());
    // With every file selected, the library gets count 0 and a single empty slot rather than a
    // list of names.
    EXPECT_EQ(g_recorded.includeCount, 0);
    EXPECT_EQ(g_recorded.includeSlots, std::vector<std::string>{""});
    EXPECT_TRUE(g_recorded.restNull);
    EXPECT_EQ(g_recorded.options.ListEntries, 0);
    EXPECT_EQ(g_recorded.target, dir / "out");

    u.FileSelected(1, false);
    u.Unzip();
    EXPECT_EQ(g_recorded.includeCount, 1);
    // Only the selected file is passed, by its full stored path, followed by the empty terminating
    // slot.
    EXPECT_EQ(g_recorded.includeSlots, (std::vector<std::string>{"sub/b.txt", ""}));
    EXPECT_TRUE(g_recorded.restNull);

    u.FileSelected(2, false);
    u.Unzip();
    // With nothing selected, the count is 0 as well.
    EXPECT_EQ(g_recorded.includeCount, 0);
}

TEST(UnzipperTest, UnzipWithoutArchiveDoesNothing) {
    cUnzip u;
    int events = 0;
    u.OnProgress = [&](std::int32_t, const std::string&) { ++events; };
    LibraryRecorder recorder;
    EXPECT_FALSE(u.Unzip());
    EXPECT_EQ(g_recorded.calls, 0);
    EXPECT_EQ(events, 0);
}

TEST(UnzipperTest, PackedSizeIsSizeTimesFactorAndOverflowRaises) {
    cUnzip u;
    // Packed size is size times the factor over 100, truncated. 1000 × 55 / 100 = 550 and 99 × 1 /
    // 100 = 0, while 2^30 × 100 overflows.
    u.AddListedEntry("a", "", 0, 1000, 0, false, 55, "Deflated");
    u.AddListedEntry("b", "", 0, 99, 0, false, 1, "Deflated");
    u.AddListedEntry("c", "", 0, 1 << 30, 0, false, 100, "Stored");
    u.AddListedEntry("", "folder", 0, 0, 0, false, 0, "Stored");
    u.AddListedEntry(std::string(1, '\0'), "", 0, 0, 0, false, 0, "Stored");
    // Three, not five: the entry with an empty name and the one whose name starts with a NUL are
    // not listed.
    ASSERT_EQ(u.FileCount(), 3);
    EXPECT_EQ(u.FilePackedSize(1), 550);
    EXPECT_EQ(u.FilePackedSize(2), 0);
    EXPECT_EQ(ErrorNumberOf([&] { u.FilePackedSize(3); }), err::kOverflow);
}

TEST(UnzipperTest, UnzipExtractsAndReportsTheOutcome) {
    TempDir dir;
    cUnzip u;
    u.ZipFile(ThreeEntryArchive(dir));
    u.UnzipFolder(dir / "out");
    u.UseFolderNames(true);
    EXPECT_TRUE(u.Unzip());
    EXPECT_EQ(u.LastResult(), 0);
    EXPECT_EQ(test::TreeOf(dir / "out"), (std::vector<std::string>{"a.txt", "sub/", "sub/b.txt"}));
    EXPECT_EQ(test::ReadFile(dir / "out/a.txt"), "alpha");

    u.ZipFile(dir / "missing.zip");
    EXPECT_FALSE(u.Unzip());
    EXPECT_EQ(u.LastResult(), UZP_NO_ARCHIVE);
}

TEST(UnzipperTest, GetVersionReportsTheLibraryAndLeavesTheDate) {
    cUnzip u;
    std::int32_t major = -1;
    std::int32_t minor = -1;
    std::int32_t revision = -1;
    double date = 12.5;
    std::string extra = "x";
    // Fills in version 1.0.0 and ten spaces for extra but never writes the date, which keeps its
    // 12.5.
    u.GetVersion(major, minor, revision, date, extra);
    EXPECT_EQ(major, 1);
    EXPECT_EQ(minor, 0);
    EXPECT_EQ(revision, 0);
    EXPECT_EQ(date, 12.5);
    EXPECT_EQ(extra, std::string(10, ' '));
}

}  // namespace
}  // namespace vellumar
