// The binding module: name lists, callbacks and the failure path.
#include "base/RuntimeError.h"
#include "tests/unzip/UnzipFixture.h"
#include "unzip/cUnzip.h"
#include "unzip/mUnzip.h"

#include <cstring>

namespace vellumar {
namespace {

using test::Python;
using test::TempDir;

// Shared by every test in this file; each test that checks it resets it first.
int g_libraryCalls = 0;
std::vector<std::string> g_lastSlots;

std::int32_t CountingLibrary(std::int32_t count, char** include, std::int32_t, char**,
                             UzpRunOptions*, UzpCallbacks*) {
    ++g_libraryCalls;
    g_lastSlots.clear();
    // Copies count + 1 slots, so the test can also see the slot that follows the last name.
    for (std::int32_t i = 0; i <= count; ++i) {
        g_lastSlots.emplace_back(include[i]);
    }
    return 0;
}

// An unzipper that has run once, so the callbacks route to it.
class BindingTest : public ::testing::Test {
  protected:
    // Directory() makes this unzipper the current one, and the static callbacks below route to it.
    void SetUp() override {
        Python(m_dir, "write('one.zip', [entry('a.txt', b'x')])\n");
        m_unzipper.ZipFile(m_dir / "one.zip");
        m_unzipper.Directory();
        ASSERT_EQ(mUnzip::CurrentUnzipper(), &m_unzipper);
        // The handler is set after the run, so only the test's direct PrintCallback calls reach
        // it, and each of those reports a count of 1.
        m_unzipper.OnProgress = [this](std::int32_t count, const std::string& text) {
            EXPECT_EQ(count, 1);
            m_progress.push_back(text);
        };
    }

    TempDir m_dir;
    cUnzip m_unzipper;
    std::vector<std::string> m_progress;
};

TEST(BindingPathsTest, ReplaceSeparatorsAndSplitEntryPath) {
    struct Case {
        std::string path;
        std::string folder;
        std::string name;
    };
    // Separators in the folder part turn into backslashes, and an embedded NUL cuts the path:
    // "a/b.txt\0/junk" gives folder "a" and name "b.txt". A leading NUL leaves both parts empty.
    const Case cases[] = {
        {"docs/sub/a.txt", "docs\\sub", "a.txt"},
        {"readme.txt", "", "readme.txt"},
        {"docs/sub/", "docs\\sub", ""},
        {"/a.txt", "", "a.txt"},
        {std::string("a/b.txt\0/junk", 13), "a", "b.txt"},
        {std::string("\0a/b", 4), "", ""},
    };
    for (const Case& c : cases) {
        std::string path = c.path;
        std::string folder;
        mUnzip::SplitEntryPath(path, folder);
        EXPECT_EQ(folder, c.folder) << c.path;
        EXPECT_EQ(path, c.name) << c.path;
    }
    std::string text = "/a/b";
    // The returned value is checked as-is: 4 for "/a/b" and 1 for text that has no separator.
    EXPECT_EQ(mUnzip::ReplaceSeparators(text, "/", "\\"), 4);
    EXPECT_EQ(text, "\\a\\b");
    text = "plain";
    EXPECT_EQ(mUnzip::ReplaceSeparators(text, "/", "\\"), 1);
}

TEST_F(BindingTest, NameListsHoldAtMost1023Names) {
    // Swaps in CountingLibrary and keeps the previous function so the end of the test can restore
    // it.
    const auto previous = mUnzip::SetSingleEntryUnzip(&CountingLibrary);
    std::vector<std::string> names(1024);
    for (std::size_t i = 0; i < names.size(); ++i) {
        names[i] = "n" + std::to_string(i + 1);
    }
    std::vector<std::string> none;
    UnzipOptions options;
    g_libraryCalls = 0;
    // With 1023 names, names[1022] ("n1023") is the last slot filled, and slot 1023 stays empty.
    mUnzip::CallUnzipDll(m_unzipper, options, 1023, names, 0, none);
    ASSERT_EQ(g_libraryCalls, 1);
    EXPECT_EQ(g_lastSlots[1022], "n1023");
    EXPECT_EQ(g_lastSlots[1023], "");

    try {
        // One name more than the limit must throw before the library is reached.
        mUnzip::CallUnzipDll(m_unzipper, options, 1024, names, 0, none);
        ADD_FAILURE() << "1024 names were accepted";
    } catch (const RuntimeError& error) {
        EXPECT_EQ(error.Number(), err::kSubscriptOutOfRange);
        EXPECT_EQ(error.Description(), "Subscript out of range");
        EXPECT_TRUE(error.Source().size() > 8 &&
                    error.Source().compare(error.Source().size() - 8, 8, ".VBUnzip") == 0)
            << error.Source();
    }
    EXPECT_EQ(g_libraryCalls, 1);
    // After the failure no unzipper is current, so callbacks no longer reach m_unzipper.
    EXPECT_EQ(mUnzip::CurrentUnzipper(), nullptr);
    mUnzip::SetSingleEntryUnzip(previous);
}

TEST_F(BindingTest, PrintAndServiceCallbacksOnlyPassCountsFrom2To1023) {
    const std::string text(2000, 'm');
    // Counts below 2 and above 1023 are ignored: the handler is not called and the callback still
    // returns 0.
    for (const std::int32_t count : {0, 1, 1024, 5000}) {
        EXPECT_EQ(mUnzip::PrintCallback(text.c_str(), count), 0);
    }
    EXPECT_TRUE(m_progress.empty());
    // Only the first `count` characters are passed on, with "/" turned into "\": "a/b" with count
    // 2 gives "a\".
    EXPECT_EQ(mUnzip::PrintCallback("a/b", 2), 0);
    EXPECT_EQ(mUnzip::PrintCallback(text.c_str(), 1023), 0);
    ASSERT_EQ(m_progress.size(), 2U);
    EXPECT_EQ(m_progress[0], "a\\");
    EXPECT_EQ(m_progress[1].size(), 1023U);

    std::vector<std::string> asked;
    m_unzipper.OnCancel = [&](const std::string& name, bool& cancel) {
        EXPECT_FALSE(cancel);
        asked.push_back(name);
        cancel = name == "dir/stop.txt";
    };
    EXPECT_EQ(mUnzip::ServiceCallback("x", 1), 0);
    EXPECT_EQ(mUnzip::ServiceCallback(text.c_str(), 1024), 0);
    EXPECT_TRUE(asked.empty());
    // Here the conversion runs the other way: backslashes reach OnCancel as slashes.
    EXPECT_EQ(mUnzip::ServiceCallback("dir\\go.txt", 10), 0);
    // The count of 17 covers the NUL and "junk", but the name is cut at the NUL; a cancel makes
    // the callback return 1.
    EXPECT_EQ(mUnzip::ServiceCallback("dir\\stop.txt\0junk", 17), 1);
    EXPECT_EQ(asked, (std::vector<std::string>{"dir/go.txt", "dir/stop.txt"}));
}

TEST_F(BindingTest, ReplaceCallbackAnswersWhatTheHandlerSays) {
    char name[] = "out/a.txt";
    // With no handler set, the callback answers 100, and a handler sees 100 as the preset
    // response.
    EXPECT_EQ(mUnzip::ReplaceCallback(name), 100);
    std::string seen;
    m_unzipper.OnOverwritePrompt = [&](const std::string& file, std::int32_t& response) {
        EXPECT_EQ(response, 100);
        seen = file;
        response = UZP_REPLACE_ALL;
    };
    EXPECT_EQ(mUnzip::ReplaceCallback(name), UZP_REPLACE_ALL);
    EXPECT_EQ(seen, "out\\a.txt");
}

TEST_F(BindingTest, PasswordIsTrimmedCutAndGivenUpForTheRun) {
    std::string offered;
    int asked = 0;
    m_unzipper.OnPasswordRequest = [&](std::string& password, bool& cancel) {
        EXPECT_TRUE(password.empty());
        EXPECT_FALSE(cancel);
        ++asked;
        password = offered;
    };
    char buffer[256];
    std::memset(buffer, 'z', sizeof buffer);
    offered = "  secret  ";
    // Blanks around the reply are trimmed before it is copied into the buffer.
    EXPECT_EQ(mUnzip::PasswordCallback(buffer, 256, "", ""), 0);
    EXPECT_STREQ(buffer, "secret");

    offered = std::string(300, 'p');
    std::memset(buffer, 'z', sizeof buffer);
    // A 256-byte buffer takes at most 254 characters of a 300-character reply.
    EXPECT_EQ(mUnzip::PasswordCallback(buffer, 256, "", ""), 0);
    EXPECT_EQ(std::string(buffer), std::string(254, 'p'));

    offered = "   ";
    // A blank reply counts as giving up. Later calls in the same run return 1 without asking
    // again, which is why `asked` stays at 3.
    EXPECT_EQ(mUnzip::PasswordCallback(buffer, 256, "", ""), 1);
    EXPECT_TRUE(mUnzip::PasswordGivenUp());
    offered = "late";
    EXPECT_EQ(mUnzip::PasswordCallback(buffer, 256, "", ""), 1);
    EXPECT_EQ(asked, 3);

    // Starting a new run clears the given-up flag.
    m_unzipper.Directory();  // a new run asks again
    EXPECT_FALSE(mUnzip::PasswordGivenUp());
    EXPECT_EQ(mUnzip::PasswordCallback(buffer, 256, "", ""), 0);
    EXPECT_EQ(asked, 4);
}

TEST_F(BindingTest, MessageCallbackListsEntriesWithTheirMarker) {
    cUnzip fresh;
    fresh.ZipFile(m_dir / "one.zip");
    // `fresh` ran last, so the callback's entries are added to it, not to m_unzipper.
    fresh.Directory();
    ASSERT_EQ(fresh.FileCount(), 1);
    char path[256] = "a/b/c.txt";
    char method[256] = "Deflated";
    // Arguments read as 16 bits keep only their low half.
    mUnzip::MessageCallback(0, 1000, 0x10037, 8, 31, 2021, 13, 45, 0, path, method, 0xDEADBEEF,
                            '\x40');
    mUnzip::MessageCallback(0, 10, 100, 1, 1, 2000, 0, 0, 0, path, method, 1, '\xBF');
    ASSERT_EQ(fresh.FileCount(), 3);
    EXPECT_EQ(fresh.FileDirectory(2), "a\\b");
    EXPECT_EQ(fresh.Filename(2), "c.txt");
    // 0x10037 keeps only its low 16 bits, which gives a ratio of 0x37.
    EXPECT_EQ(fresh.FileCompressionRatio(2), 0x37);
    EXPECT_EQ(fresh.FileCRC(2), 0xDEADBEEFU);
    // Serial 44439 is 31 August 2021, and 13:45 adds 13*60+45 = 825 of the day's 1440 minutes.
    EXPECT_DOUBLE_EQ(fresh.FileDate(2), 44439.0 + 825.0 / 1440.0);
    EXPECT_TRUE(fresh.FileEncrypted(2));
    EXPECT_FALSE(fresh.FileEncrypted(3));
    EXPECT_EQ(fresh.FileCompressionMethod(3), "Deflated");
}

TEST(BindingDateTest, DateSerialRollsOverLikeTheCalendar) {
    EXPECT_DOUBLE_EQ(mUnzip::DateSerial(1899, 12, 30, 0, 0), 0.0);
    EXPECT_DOUBLE_EQ(mUnzip::DateSerial(2000, 1, 1, 12, 0), 36526.5);
    EXPECT_DOUBLE_EQ(mUnzip::DateSerial(2000, 13, 1, 0, 0), mUnzip::DateSerial(2001, 1, 1, 0, 0));
    EXPECT_DOUBLE_EQ(mUnzip::DateSerial(2000, 0, 1, 0, 0), mUnzip::DateSerial(1999, 12, 1, 0, 0));
    // Day 0 of March 2000 falls back to 29 February, because 2000 is a leap year.
    EXPECT_DOUBLE_EQ(mUnzip::DateSerial(2000, 3, 0, 0, 0), mUnzip::DateSerial(2000, 2, 29, 0, 0));
}

TEST(BindingLifetimeTest, AGoneUnzipperIsForgotten) {
    TempDir dir;
    Python(dir, "write('one.zip', [entry('a.txt', b'x')])\n");
    {
        cUnzip u;
        u.ZipFile(dir / "one.zip");
        u.Directory();
        EXPECT_EQ(mUnzip::CurrentUnzipper(), &u);
    }
    // Destroying the unzipper clears the current pointer, so later callbacks fall back to their
    // defaults instead of reaching a dead object.
    EXPECT_EQ(mUnzip::CurrentUnzipper(), nullptr);
    char name[] = "x";
    EXPECT_EQ(mUnzip::ReplaceCallback(name), 100);
    EXPECT_EQ(mUnzip::PrintCallback("hello", 5), 0);
}

}  // namespace
}  // namespace vellumar
